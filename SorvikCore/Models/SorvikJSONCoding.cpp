/*
 * Reads UUIDs, dates and ints strictly: ZarnJSON first delivers the basic type, then the value is
 * narrowed or refused with an error quoting it and its key. These readers do not know where their
 * record sits; decodingIn adds the path as the error travels up.
 */
#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "Platform/Time/ZarnISO8601.hpp"

#include <limits>

namespace SorvikJSONCoding {

// The base class is initialised first, so the message is built before both strings are moved.
// Keeping the parts separate lets decodingIn turn "clips[0]" into "tracks[1].clips[0]" without
// repeating the "In" prefix.
LocatedError::LocatedError(std::string path, std::string reason)
    : ZarnJSONError("In " + path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}

std::string indexed(std::string_view key, std::size_t index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

ZarnUUID requireUUID(const nlohmann::json& object, std::string_view key) {
    const std::string text = ZarnJSON::requireString(object, key);
    if (const std::optional<ZarnUUID> uuid = ZarnUUID::parse(text)) {
        return *uuid;
    }
    throw ZarnJSONError("The value \"" + ZarnJSON::excerpt(text) + "\" of the key \"" + std::string(key) +
                        "\" is not a UUID.");
}

std::chrono::system_clock::time_point requireDate(const nlohmann::json& object, std::string_view key) {
    const std::string text = ZarnJSON::requireString(object, key);
    if (const auto date = ZarnISO8601::parse(text)) {
        return *date;
    }
    throw ZarnJSONError("The value \"" + ZarnJSON::excerpt(text) + "\" of the key \"" + std::string(key) +
                        "\" is not an ISO-8601 date-time.");
}

int requireInt(const nlohmann::json& object, std::string_view key) {
    const std::int64_t number = ZarnJSON::requireWholeNumber(object, key);
    // Compared in 64 bits before the cast: with a 32-bit int, 2147483648 is refused here and
    // cannot turn negative.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw ZarnJSONError("The value " + std::to_string(number) + " of the key \"" + std::string(key) +
                            "\" is out of range.");
    }
    return static_cast<int>(number);
}

nlohmann::json encodeDate(std::chrono::system_clock::time_point date) {
    return ZarnISO8601::format(date);
}

} // namespace SorvikJSONCoding
