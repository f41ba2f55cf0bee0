/*
 * Converts one tool step to and from JSON under the same five keys in both directions.
 */
#include "ZarnKit/Cloud/ZarnAgentStepRecord.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "ZarnKit/Cloud/ZarnAgentCoding.hpp"

ZarnAgentStepRecord ZarnAgentStepRecord::fromJSON(const nlohmann::json& object) {
    // The braces fill the fields by position, so this order must follow the declaration: swapping
    // the two strings, toolName and summary, would still compile.
    return {ZarnAgentCoding::requireIdentifier(object), ZarnJSON::requireString(object, "toolName"),
            ZarnJSON::requireString(object, "summary"), ZarnJSON::requireBool(object, "ok"),
            ZarnAgentCoding::requireTime(object, "timestamp")};
}

nlohmann::json ZarnAgentStepRecord::toJSON() const {
    return {{"id", id.string()},
            {"toolName", toolName},
            {"summary", summary},
            {"ok", ok},
            {"timestamp", ZarnISO8601::formatWithMilliseconds(timestamp)}};
}
