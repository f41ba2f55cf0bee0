#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// The four levels of a log entry, ordered debug < info < warn < error, coded as their names.
enum class ZarnLogLevel { debug, info, warn, error };

std::string_view zarnRawValue(ZarnLogLevel level) noexcept;
// The raw value upper-cased: "DEBUG", "INFO", "WARN", "ERROR".
std::string_view zarnLabel(ZarnLogLevel level) noexcept;
std::optional<ZarnLogLevel> zarnLogLevelFromRawValue(std::string_view text) noexcept;
const std::array<ZarnLogLevel, 4>& zarnAllLogLevels() noexcept;

void to_json(nlohmann::json& value, ZarnLogLevel level);
// Throws ZarnJSONError for anything but one of the four raw values.
void from_json(const nlohmann::json& value, ZarnLogLevel& level);
