/*
 * Turns the text of three kernel files into figures without copying until a result is stored.
 * lines() and words() cut the text into views, which stay valid only as long as the caller's text
 * does. The parsers then pick the fields they know and pass over lines that do not fit. Number
 * reading is strict, so a field with trailing characters is refused as a whole instead of being
 * read in part. pressureLevel() grades the shares that parseMemoryPressure() returns.
 */
#include "ZarnKit/System/ZarnProcMemoryFiles.hpp"

#include <charconv>
#include <cmath>

#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

namespace ZarnProcMemoryFiles {
namespace {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    for (std::size_t start = 0; start < text.size();) {
        // find() gives npos on a last line without a newline, and the minimum turns that into the
        // end of the text. "a\n\nb" gives "a", an empty line and "b"; a closing newline adds no
        // extra line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t index = 0;
    while (index < line.size()) {
        while (index < line.size() && (line[index] == ' ' || line[index] == '\t')) ++index;
        const std::size_t start = index;
        while (index < line.size() && line[index] != ' ' && line[index] != '\t') ++index;
        if (index > start) result.push_back(line.substr(start, index - start));
    }
    return result;
}

std::optional<std::int64_t> unsignedNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checked before the range error because from_chars moves past all the digits even when the
    // number is too big. So "12x" and "-5" give nothing, while twenty nines pass here and saturate
    // on the next line.
    if (end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (error == std::errc::result_out_of_range || value > static_cast<std::uint64_t>(INT64_MAX)) return INT64_MAX;
    if (error != std::errc()) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<double> share(std::string_view field, std::string_view name) {
    // The "=" must follow the name directly, so a field such as "avg100=1" is not taken for
    // "avg10".
    if (!field.starts_with(name) || field.size() <= name.size() || field[name.size()] != '=') return std::nullopt;
    const std::string_view digits = field.substr(name.size() + 1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::map<std::string, std::int64_t, std::less<>> parseMeminfo(std::string_view text) {
    std::map<std::string, std::int64_t, std::less<>> figures;
    for (const std::string_view line : lines(text)) {
        const auto fields = words(line);
        // Two fields are a plain count, three a count with its unit. The size test drops a lone
        // ":", which would leave an empty name.
        if (fields.size() < 2 || fields.size() > 3 || !fields[0].ends_with(':') || fields[0].size() < 2) continue;
        const auto value = unsignedNumber(fields[1]);
        if (!value) continue;
        if (fields.size() == 3 && fields[2] != "kB") continue;
        // "MemTotal: 16 kB" is stored as "MemTotal" with 16 * 1024 = 16384. A name that appears
        // twice keeps its last value.
        figures[std::string(fields[0].substr(0, fields[0].size() - 1))] =
            fields.size() == 3 ? ZarnSuiteValueLimits::multiply(*value, 1024) : *value;
    }
    return figures;
}

std::optional<MemoryPressure> parseMemoryPressure(std::string_view text) {
    std::optional<double> some, full;
    for (const std::string_view line : lines(text)) {
        const auto fields = words(line);
        if (fields.size() < 2) continue;
        std::optional<double>* target = fields[0] == "some" ? &some : (fields[0] == "full" ? &full : nullptr);
        if (!target) continue;
        // "some avg10=12.50 avg60=3.00" sets some to 12.5; the other fields are passed over.
        for (std::size_t index = 1; index < fields.size(); ++index)
            if (const auto value = share(fields[index], "avg10")) *target = *value;
    }
    if (!some && !full) return std::nullopt;
    // One line is enough for a result, and the absent or unreadable one counts as 0.
    return MemoryPressure{some.value_or(0), full.value_or(0)};
}

std::string pressureLevel(const MemoryPressure& pressure) {
    // The stronger test comes first: full 10 is critical even when some is 20, while full 9.9 with
    // some 49.9 falls through to warning.
    if (pressure.fullAverage10 >= 10 || pressure.someAverage10 >= 50) return "critical";
    if (pressure.someAverage10 >= 10) return "warning";
    return "normal";
}

std::vector<SwapArea> parseSwaps(std::string_view text) {
    std::vector<SwapArea> areas;
    bool header = true;
    for (const std::string_view line : lines(text)) {
        if (header) {
            header = false;
            // The first line is dropped only if it looks like the header, so a text without one
            // loses no area.
            if (line.starts_with("Filename")) continue;
        }
        const auto fields = words(line);
        if (fields.size() < 2) continue;
        // The kernel writes spaces in a file name as "\040".
        std::string fileName;
        for (std::size_t index = 0; index < fields[0].size(); ++index) {
            if (fields[0].substr(index, 4) == "\\040") {
                fileName += ' ';
                // Skips three characters and the loop's own step skips the fourth, so
                // "/my\040swap" becomes "/my swap". Near the end substr() returns fewer
                // characters, which simply do not match.
                index += 3;
            } else {
                fileName += fields[0][index];
            }
        }
        areas.push_back({std::move(fileName), std::string(fields[1])});
    }
    return areas;
}

} // namespace ZarnProcMemoryFiles
