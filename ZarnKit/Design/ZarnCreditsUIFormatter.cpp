/*
 * Turns credit amounts, byte counts and caps into display text, and typed caps back into numbers.
 * Credit amounts go through ICU for the language's separators; the other texts use the
 * fixed-decimal helper, and input is parsed with from_chars, which ignores the locale.
 * editableNumberText writes plain digits without grouping, so parseLimitInput can read its text
 * back.
 */
#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "Platform/Format/ZarnNumberFormat.hpp"

namespace ZarnCreditsUIFormatter {
namespace {

// Under half a hundredth from a whole number, such as 12.003, the amount would show only zeros at
// two decimals.
bool isNearWhole(double x) { return std::fabs(x - std::round(x)) < 0.005; }

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

std::string formatCredits(double amount, ZarnLanguage language) {
    double x = std::isfinite(amount) ? amount : 0;
    if (x < 0) x = 0;
    // By example: 12.347 shows two decimals, 12.5 keeps one, 12.003 is near whole and shows as 12,
    // and 250.7 shows as 251.
    int minimum = 1, maximum = 2;
    if (x >= 100) {
        minimum = maximum = 0;
    } else if (isNearWhole(x)) {
        minimum = 0;
        maximum = 1;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(std::string(language.code()), status);
    // ICU calls do nothing when handed a failed status, so an error from the language tag is
    // cleared here to let the formatter still be created.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
    if (U_FAILURE(status) || !formatter) return ZarnNumberFormat::fixed(x, 1);
    formatter->setGroupingUsed(true);
    formatter->setMinimumFractionDigits(minimum);
    formatter->setMaximumFractionDigits(maximum);
    // Ties go to the even neighbour: 100.5 becomes 100 and 101.5 becomes 102.
    formatter->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString text;
    formatter->format(x, text);
    std::string result;
    text.toUTF8String(result);
    return result.empty() ? ZarnNumberFormat::fixed(x, 1) : result;
}

std::string formatBytes(std::int64_t count) {
    if (count <= 0) return {};
    // The divisors are 1024 cubed here and 1024 squared below, so 536870912 bytes is half a
    // gigabyte and comes out as "512 MB".
    const double gigabytes = double(count) / 1073741824.0;
    if (gigabytes >= 1) return ZarnNumberFormat::fixed(gigabytes, 1) + " GB";
    return ZarnNumberFormat::fixed(double(count) / 1048576.0, 0) + " MB";
}

LimitInput parseLimitInput(std::string_view text) {
    const std::string_view core = trimmed(text);
    if (core.empty()) return {true, std::nullopt};
    std::string number;
    // "1 250,5" becomes "1250.5". With two separators, "1,250.5" becomes "1.250.5", where parsing
    // stops at the second point and the check on the end refuses it.
    for (const char c : core) {
        if (c == ' ') continue;
        number.push_back(c == ',' ? '.' : c);
    }
    std::string_view digits = number;
    // from_chars takes no leading plus; the C syntax allows one (but not a second sign).
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) return {};
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars accepts a valid beginning, so "12abc" would read as 12 unless the end is compared
    // with the end of the text.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return {};
    // from_chars also reads "inf" and "nan" as numbers, so they have to be refused by value.
    if (std::isnan(value) || value < 0 || std::isinf(value)) return {};
    if (value == 0) return {true, std::nullopt};
    return {true, value};
}

std::string editableNumberText(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value <= 0) return {};
    // Written from the double itself, so a cap beyond the integer range needs no conversion.
    if (isNearWhole(*value)) return ZarnNumberFormat::fixed(std::round(*value), 0);
    return ZarnNumberFormat::fixed(*value, 2);
}

std::string approximateDollarsText(double usd) {
    return "≈ $" + ZarnNumberFormat::fixed(std::isfinite(usd) && usd >= 0 ? usd : 0.0, 2);
}

std::int64_t capPercent(double ratio) {
    if (std::isnan(ratio)) return 999;
    const double percent = std::round(ratio * 100);
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined. Infinities take these branches too: a ratio of 12.5 gives 1250 and returns 999.
    if (percent > 999) return 999;
    if (percent < -999) return -999;
    return std::int64_t(percent);
}

} // namespace ZarnCreditsUIFormatter
