#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Internet date-times in UTC: "2026-12-21T12:00:00Z".
namespace ZarnISO8601 {

// Whole seconds; a fraction of a second is dropped (rounded down).
std::string format(std::chrono::system_clock::time_point time);

// "2026-12-21T12:00:00.123Z"; the milliseconds rounded down.
std::string formatWithMilliseconds(std::chrono::system_clock::time_point time);

// Accepts both forms above, any number of fraction digits, and a numeric
// offset ("+02:00") in place of "Z". Anything else, and times the system
// clock cannot hold (before 1678 or after 2262), answer nothing.
std::optional<std::chrono::system_clock::time_point> parse(std::string_view text);

} // namespace ZarnISO8601
