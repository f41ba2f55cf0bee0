#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSONError.hpp"

// JSON text in the forms the system writes and strict readers for records.
// Objects are nlohmann::json, whose objects keep their keys sorted.
namespace ZarnJSON {

// One member a line, two blanks a level, " : " between key and value, every
// "/" written as "\/", UTF-8 kept as it is, no trailing line feed.
// Throws ZarnJSONError for a non-finite number or text that is not UTF-8.
std::string pretty(const nlohmann::json& value);

// One line without blanks, "/" written as "\/". Same failures as pretty().
std::string compact(const nlohmann::json& value);

// Whether the writers take this text as a string: well-formed UTF-8. Whatever a stored record
// holds (a clip's path, a name) has to pass, or every later write of the record fails.
bool isWritableText(std::string_view text);

// Throws ZarnJSONError with the parser's reason.
nlohmann::json parse(std::string_view text);

// A finite integral number within the range of int64 (128000.0 passes, 1.5 does not).
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value);

// Strict readers of an object's member: a missing key or a value of the wrong
// type throws ZarnJSONError naming the key. The optional twins answer nothing
// for a missing key (or null) and still throw for a wrong type.
std::string requireString(const nlohmann::json& object, std::string_view key);
bool requireBool(const nlohmann::json& object, std::string_view key);
double requireNumber(const nlohmann::json& object, std::string_view key);
std::int64_t requireWholeNumber(const nlohmann::json& object, std::string_view key);
const nlohmann::json& requireObject(const nlohmann::json& object, std::string_view key);
const nlohmann::json& requireArray(const nlohmann::json& object, std::string_view key);

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key);
std::optional<double> optionalNumber(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalWholeNumber(const nlohmann::json& object, std::string_view key);
std::optional<nlohmann::json> optionalObject(const nlohmann::json& object, std::string_view key);
std::optional<nlohmann::json> optionalArray(const nlohmann::json& object, std::string_view key);

} // namespace ZarnJSON
