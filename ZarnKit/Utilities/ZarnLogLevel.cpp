/*
 * Maps log levels to raw names and labels and back, and codes them in JSON. The raw names are
 * written once, in zarnRawValue: parsing compares the text with that name for each listed level,
 * and both JSON functions build on these two directions.
 */
#include "ZarnKit/Utilities/ZarnLogLevel.hpp"

#include <string>

#include "Platform/JSON/ZarnJSON.hpp"

std::string_view zarnRawValue(ZarnLogLevel level) noexcept
{
    switch (level) {
    case ZarnLogLevel::debug: return "debug";
    case ZarnLogLevel::info: return "info";
    case ZarnLogLevel::warn: return "warn";
    case ZarnLogLevel::error: return "error";
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return "info";
}

std::string_view zarnLabel(ZarnLogLevel level) noexcept
{
    switch (level) {
    case ZarnLogLevel::debug: return "DEBUG";
    case ZarnLogLevel::info: return "INFO";
    case ZarnLogLevel::warn: return "WARN";
    case ZarnLogLevel::error: return "ERROR";
    }
    return "INFO";
}

const std::array<ZarnLogLevel, 4>& zarnAllLogLevels() noexcept
{
    // A new level must be added here too, or its raw name will not parse, since the lookup walks
    // this array.
    static constexpr std::array<ZarnLogLevel, 4> levels{ZarnLogLevel::debug, ZarnLogLevel::info,
                                                        ZarnLogLevel::warn, ZarnLogLevel::error};
    return levels;
}

std::optional<ZarnLogLevel> zarnLogLevelFromRawValue(std::string_view text) noexcept
{
    // The match is exact and case-sensitive: "warn" is found, "WARN" gives nothing.
    for (ZarnLogLevel level : zarnAllLogLevels())
        if (zarnRawValue(level) == text)
            return level;
    return std::nullopt;
}

void to_json(nlohmann::json& value, ZarnLogLevel level)
{
    value = std::string(zarnRawValue(level));
}

void from_json(const nlohmann::json& value, ZarnLogLevel& level)
{
    // The pointer is null when the JSON value is not a string, so a number takes the same error
    // path as an unknown name.
    const auto* text = value.get_ptr<const std::string*>();
    const auto parsed = text ? zarnLogLevelFromRawValue(*text) : std::nullopt;
    if (!parsed)
        throw ZarnJSONError("Invalid log level: " + ZarnJSON::excerpt(value.dump()));
    level = *parsed;
}
