/*
 * Converts a log entry to and from a JSON object with seven string keys, the level travelling as
 * its raw name and turning back into the enum on reading.
 */
#include "ZarnKit/Utilities/ZarnLogEntry.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

void to_json(nlohmann::json& value, const ZarnLogEntry& entry)
{
    value = nlohmann::json{{"id", entry.id},           {"timestamp", entry.timestamp},
                           {"level", entry.level},     {"category", entry.category},
                           {"message", entry.message}, {"version", entry.version},
                           {"build", entry.build}};
}

void from_json(const nlohmann::json& value, ZarnLogEntry& entry)
{
    if (!value.is_object())
        throw ZarnJSONError("A log entry must be a JSON object");
    // Fields are filled in key order, so a throw part way leaves the earlier ones already
    // replaced: a bad level keeps the new id and timestamp beside the old category. Use the entry
    // only after a normal return.
    entry.id = ZarnJSON::requireString(value, "id");
    entry.timestamp = ZarnJSON::requireString(value, "timestamp");
    const std::string level = ZarnJSON::requireString(value, "level");
    const auto parsedLevel = zarnLogLevelFromRawValue(level);
    if (!parsedLevel)
        throw ZarnJSONError("Invalid log level: " + ZarnJSON::excerpt(level));
    entry.level = *parsedLevel;
    entry.category = ZarnJSON::requireString(value, "category");
    entry.message = ZarnJSON::requireString(value, "message");
    entry.version = ZarnJSON::requireString(value, "version");
    entry.build = ZarnJSON::requireString(value, "build");
}
