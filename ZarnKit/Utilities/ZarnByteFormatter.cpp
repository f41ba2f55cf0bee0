/*
 * Turns numbers into short display texts and raw text into quoted CSV fields. The functions keep
 * no state and do not call one another. The size and rate functions choose their unit from the
 * unrounded number, whereas formatDuration rounds to whole seconds before it chooses a form.
 */
#include "ZarnKit/Utilities/ZarnByteFormatter.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace ZarnByteFormatter {

std::string format(std::int64_t byteCount)
{
    if (byteCount < 1000)
        return fmt::format("{} B", byteCount < 0 ? 0 : byteCount);
    const double count = static_cast<double>(byteCount);
    if (byteCount < 1'000'000)
        return fmt::format("{:.1f} KB", count / 1e3);
    if (byteCount < 1'000'000'000)
        return fmt::format("{:.1f} MB", count / 1e6);
    if (byteCount < 1'000'000'000'000)
        return fmt::format("{:.2f} GB", count / 1e9);
    return fmt::format("{:.2f} TB", count / 1e12);
}

std::string formatRate(double bytesPerSecond)
{
    const double rate = (std::isnan(bytesPerSecond) || bytesPerSecond < 0) ? 0 : bytesPerSecond;
    // std::round sends halves away from zero, where formatting alone would pick the even digit:
    // 2.5 becomes "3 B/s".
    if (rate < 1e3)
        return fmt::format("{:.0f} B/s", std::round(rate));
    if (rate < 1e6)
        return fmt::format("{:.1f} KB/s", rate / 1e3);
    if (rate < 1e9)
        return fmt::format("{:.1f} MB/s", rate / 1e6);
    return fmt::format("{:.2f} GB/s", rate / 1e9);
}

std::string formatDuration(double seconds)
{
    // Not-a-number reads as zero and values past the 64-bit range saturate, so any input formats.
    const double rounded = std::isnan(seconds) ? 0 : std::round(seconds);
    std::int64_t total = 0;
    // 9.2e18 lies just under the 64-bit maximum, so a value that reaches the cast below fits.
    if (rounded >= 9.2e18)
        total = std::numeric_limits<std::int64_t>::max();
    else if (rounded > 0)
        total = static_cast<std::int64_t>(rounded);
    // 3725 seconds split into 1, 2 and 5, shown as "1:02:05"; 3599.5 has already rounded to 3600
    // and shows as "1:00:00".
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = (total - hours * 3600) / 60;
    const std::int64_t secondsPart = total % 60;
    if (total < 3600)
        return fmt::format("{:02d}:{:02d}", minutes, secondsPart);
    return fmt::format("{}:{:02d}:{:02d}", hours, minutes, secondsPart);
}

double savingsPercent(std::int64_t original, std::int64_t optimized)
{
    if (original <= 0)
        return 0;
    // Subtracting as doubles: two 64-bit counts far apart cannot overflow.
    const double first = static_cast<double>(original);
    // 200 to 150 gives 25; growth gives a negative figure, so 100 to 150 is -50.
    return (first - static_cast<double>(optimized)) / first * 100.0;
}

std::string csvSafeField(std::string_view text)
{
    std::string field = "\"";
    // Room for both quotes and the apostrophe; doubled quotes may still make it grow.
    field.reserve(text.size() + 3);
    // Spreadsheets read these leading characters as the start of a formula.
    if (!text.empty()) {
        switch (text.front()) {
        case '=': case '+': case '-': case '@': case '\t': case '\r':
            field += '\'';
            break;
        default:
            break;
        }
    }
    for (char character : text) {
        field += character;
        if (character == '"')
            field += '"';
    }
    field += '"';
    return field;
}

} // namespace ZarnByteFormatter
