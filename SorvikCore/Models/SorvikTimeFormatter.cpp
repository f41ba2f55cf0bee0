#include "SorvikCore/Models/SorvikTimeFormatter.hpp"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace {

// Well inside int64 after scaling to milliseconds; an infinite time saturates here
// instead of overflowing the conversion.
constexpr double largestFormattableSeconds = 9.0e12;

double formattableSeconds(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    return seconds < largestFormattableSeconds ? seconds : largestFormattableSeconds;
}

} // namespace

namespace SorvikTimeFormatter {

std::string timecode(double seconds) {
    // std::round takes halves away from zero.
    const auto totalMilliseconds = static_cast<std::int64_t>(std::round(formattableSeconds(seconds) * 1000));
    return fmt::format("{:02d}:{:02d}.{:03d}", totalMilliseconds / 60000, (totalMilliseconds % 60000) / 1000,
                       totalMilliseconds % 1000);
}

std::string chapterTimestamp(double seconds) {
    const auto wholeSeconds = static_cast<std::int64_t>(std::floor(formattableSeconds(seconds)));
    const std::int64_t hours = wholeSeconds / 3600;
    const std::int64_t minutes = (wholeSeconds % 3600) / 60;
    const std::int64_t remainder = wholeSeconds % 60;
    if (wholeSeconds < 3600) {
        return fmt::format("{:02d}:{:02d}", minutes, remainder);
    }
    return fmt::format("{:02d}:{:02d}:{:02d}", hours, minutes, remainder);
}

} // namespace SorvikTimeFormatter
