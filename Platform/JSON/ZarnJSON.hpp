#pragma once

#include <cstddef>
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

// Outside text as an error message may quote it: at most excerptLength characters (a byte that is
// not UTF-8 counts as one), "…" after a cut, so a message stays a line whatever it read (an
// unterminated string of a hundred megabytes, say). The parser's own reasons are cut so already.
inline constexpr std::size_t excerptLength = 80;
std::string excerpt(std::string_view text);

// What a document may cost is bounded before it is built. As it is read, every value and every
// key of an object is charged what it will cost in memory once built (an empty object in an
// array about 110 bytes, a number in an array 48 with the array's growth, a key about 100, long
// strings their length besides), and reading stops at the first that goes past the text's
// budget: memoryPerTextByte times its size and memoryAllowance. Whatever is accepted thus costs
// a small multiple of its size; the system's own documents (projects, settings, sidecars,
// catalogs, log lines, replies of services) take 3 to 7 times theirs. A reader of one kind of
// document may also bound how many values and keys it holds.
inline constexpr std::size_t memoryPerTextByte = 12;
inline constexpr std::size_t memoryAllowance = 1 << 20;
std::size_t memoryBudgetFor(std::size_t textSize);

// Throws ZarnJSONError with the parser's reason, or naming the bound a text goes past.
nlohmann::json parse(std::string_view text);
// With a count of its own besides: more than `maximumValues` values and keys are refused, and
// `limitHolder` names what the count belongs to in the error ("The JSON text holds more than
// 5 values and keys, the most <limitHolder> may hold.").
nlohmann::json parse(std::string_view text, std::size_t maximumValues, std::string_view limitHolder);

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
