#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The pieces the suite's shared records are coded with: ISO-8601 dates in UTC with whole
// seconds, 32-bit process identifiers, and compact JSON text. Readers throw ZarnJSONError
// naming the key; the record types build on them.
namespace ZarnSuiteJSONCoding {

using TimePoint = std::chrono::system_clock::time_point;

nlohmann::json date(TimePoint time);
TimePoint requireDate(const nlohmann::json& object, std::string_view key);

std::int32_t requirePID(const nlohmann::json& object, std::string_view key);
std::optional<std::int32_t> optionalPID(const nlohmann::json& object, std::string_view key);
std::vector<std::int32_t> requirePIDList(const nlohmann::json& object, std::string_view key);
std::vector<std::string> requireStringList(const nlohmann::json& object, std::string_view key);

// A number that fits a 32-bit float (finite), taken to float.
float requireFloat(const nlohmann::json& object, std::string_view key);

// The compact text, or nothing for a value that cannot be written (a non-finite number,
// text that is not UTF-8).
std::optional<std::string> encode(const nlohmann::json& value);
// The JSON object of a file, or nothing when it is no JSON object.
std::optional<nlohmann::json> decodeObject(std::string_view text);

// |a - b| in seconds is at most `maximumAgeSeconds` (a time ahead counts by its distance).
bool isWithin(TimePoint time, TimePoint now, double maximumAgeSeconds);

} // namespace ZarnSuiteJSONCoding
