#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Short display texts for sizes, rates, durations and savings, in decimal units
// (1 KB = 1000 bytes) with "." as the decimal mark whatever the locale.
namespace ZarnByteFormatter {

// "0 B" for a negative count; the unit does not move up on rounding (999,999 is "1000.0 KB").
std::string format(std::int64_t byteCount);
// A negative or not-a-number rate counts as 0.
std::string formatRate(double bytesPerSecond);
// "MM:SS" below an hour, else "H:MM:SS"; seconds round half away from zero.
std::string formatDuration(double seconds);
// Percent saved from `original` to `optimized`; 0 when `original` is 0 or less.
double savingsPercent(std::int64_t original, std::int64_t optimized);
// Always quoted, quotes doubled, and a leading formula character defused with an apostrophe.
std::string csvSafeField(std::string_view text);

} // namespace ZarnByteFormatter
