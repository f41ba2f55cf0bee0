#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

// Credit amounts, byte counts and spending caps as the credits views write and read them.
// Pure; callable from any thread.
namespace ZarnCreditsUIFormatter {

struct LimitInput {
    bool valid = false;
    std::optional<double> value;
    bool operator==(const LimitInput&) const = default;
};

// Grouped decimal in the language's locale: whole credits from 100 up, else up to one digit for a
// near-whole amount and one or two otherwise (half to even). Not finite or negative counts as 0.
std::string formatCredits(double amount, ZarnLanguage language);

// Binary units written "GB" (one decimal) and "MB" (none); 0 or less is empty.
std::string formatBytes(std::int64_t count);

// A typed cap: blank or 0 is no cap; blanks are dropped and a comma is a decimal point; a
// negative, infinite or unreadable number is not valid.
LimitInput parseLimitInput(std::string_view text);

// The field text of an existing cap: empty for none, 0 or less, or not finite; a near-whole cap
// in plain digits, else two decimals.
std::string editableNumberText(std::optional<double> value);

// "≈ $18.25": two decimals; not finite or negative counts as 0.
std::string approximateDollarsText(double usd);

// ratio × 100 rounded half away from zero, held within -999...999 (not a number gives 999)
// before it becomes an integer.
std::int64_t capPercent(double ratio);

} // namespace ZarnCreditsUIFormatter
