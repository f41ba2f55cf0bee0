/*
 * Reads a required JSON string and parses it into a typed value; text that the parser rejects
 * becomes a ZarnJSONError naming the key, so callers never have to handle an empty optional.
 */
#include "ZarnKit/Cloud/ZarnAgentCoding.hpp"

#include <string>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Time/ZarnISO8601.hpp"

namespace ZarnAgentCoding {

ZarnUUID requireIdentifier(const nlohmann::json& object) {
    auto id = ZarnUUID::parse(ZarnJSON::requireString(object, "id"));
    if (!id) throw ZarnJSONError("The value of the key \"id\" is not a UUID.");
    return *id;
}

std::chrono::system_clock::time_point requireTime(const nlohmann::json& object, std::string_view key) {
    auto time = ZarnISO8601::parse(ZarnJSON::requireString(object, key));
    if (!time) throw ZarnJSONError("The value of the key \"" + std::string(key) + "\" is not an ISO 8601 date.");
    return *time;
}

} // namespace ZarnAgentCoding
