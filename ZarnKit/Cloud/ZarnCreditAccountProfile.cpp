/*
 * Decodes the account's credit profile and derives credit and dollar figures from it. Amounts are
 * held as whole micros and become floating point only for display values and comparisons. A newly
 * reported balance yields an updated copy, leaving the original untouched. Conversions and sums
 * saturate at the integer range instead of overflowing.
 */
#include "ZarnKit/Cloud/ZarnCreditAccountProfile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"

namespace {

// Keeps a missing list (nullopt) apart from an empty one (empty vector). An entry that fails to
// decode throws, so no partial list is returned.
template <typename Record>
std::optional<std::vector<Record>> optionalList(const nlohmann::json& object, std::string_view key) {
    const auto array = ZarnJSON::optionalArray(object, key);
    if (!array) return std::nullopt;
    std::vector<Record> records;
    records.reserve(array->size());
    for (const auto& entry : *array) records.push_back(Record::decode(entry));
    return records;
}

// NaN and infinity are treated like an absent value, letting updatingBalance fall through to its
// next source.
bool counts(std::optional<double> value) { return value && std::isfinite(*value); }

} // namespace

double ZarnCreditAccountProfile::creditsAvailable() const {
    // The field can be set without decode, so the unit is raised to at least 1 here to avoid
    // dividing by zero. With a unit of 1000, 2500000 micros are 2500 credits.
    return static_cast<double>(availableMicros) / static_cast<double>(std::max<std::int64_t>(creditUnitMicros, 1));
}

double ZarnCreditAccountProfile::creditsHeld() const {
    return static_cast<double>(heldMicros) / static_cast<double>(std::max<std::int64_t>(creditUnitMicros, 1));
}

double ZarnCreditAccountProfile::availableUSD() const { return static_cast<double>(availableMicros) / 1'000'000.0; }

// Rounds to the nearest whole micro: 1.25 at a scale of 1000000 gives 1250000. The range checks
// come before the cast because casting an out-of-range double is undefined behaviour.
std::int64_t ZarnCreditAccountProfile::micros(double value, double scale) {
    const double product = std::round(value * scale);
    if (!(product > 0)) return 0;  // negative, zero or not a number
    // 2^63 is the first double beyond the range; anything from there on saturates.
    if (product >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(product);
}

// Addition overflows only when both operands have the same sign, so the sign of b tells which end
// was passed.
std::int64_t ZarnCreditAccountProfile::saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The dollar amount takes precedence over the credits; with neither usable, the copy is unchanged.
ZarnCreditAccountProfile ZarnCreditAccountProfile::updatingBalance(std::optional<double> newAvailableUSD,
                                                                   std::optional<double> newCreditsAvailable) const {
    const std::int64_t unit = std::max<std::int64_t>(creditUnitMicros, 1);
    std::int64_t amount = 0;
    if (counts(newAvailableUSD)) {
        amount = micros(*newAvailableUSD, 1'000'000.0);
    } else if (counts(newCreditsAvailable)) {
        amount = micros(*newCreditsAvailable, static_cast<double>(unit));
    } else {
        return *this;
    }
    ZarnCreditAccountProfile updated = *this;
    updated.availableMicros = amount;
    // Held micros are not part of the report, so the total is rebuilt from the new available
    // amount plus the old hold.
    updated.balanceMicros = saturatingSum(amount, heldMicros);
    updated.creditUnitMicros = unit;
    const double threshold = lowBalanceThresholdCredits.value_or(defaultLowBalanceThresholdCredits);
    // An empty account is low even when the threshold is 0. Otherwise 4500000 micros at a unit of
    // 1000 are 4500 credits, low under a threshold of 5000.
    updated.lowBalance = amount == 0 || static_cast<double>(amount) / static_cast<double>(unit) < threshold;
    return updated;
}

ZarnCreditAccountProfile ZarnCreditAccountProfile::decode(const nlohmann::json& object) {
    using namespace ZarnJSON;
    if (!object.is_object()) throw ZarnJSONError("The profile is not a JSON object.");
    ZarnCreditAccountProfile profile;
    profile.userId = optionalString(object, "user_id");
    profile.email = optionalString(object, "email");
    profile.name = optionalString(object, "name");
    profile.availableMicros = optionalWholeNumber(object, "available_micros").value_or(0);
    profile.heldMicros = optionalWholeNumber(object, "held_micros").value_or(0);
    // The fallback needs the available and held amounts, so both must be read before this.
    profile.balanceMicros = optionalWholeNumber(object, "balance_micros")
                                .value_or(saturatingSum(profile.availableMicros, profile.heldMicros));
    const auto unit = optionalWholeNumber(object, "credit_unit_micros");
    // Only an absent unit becomes 1000; a reported zero or negative one becomes 1.
    profile.creditUnitMicros = unit ? std::max<std::int64_t>(*unit, 1) : 1000;
    profile.lowBalance = optionalBool(object, "low_balance").value_or(false);
    profile.portalUrl =
        optionalString(object, "portal_url").value_or(std::string(ZarnCreditsAccountManager::defaultPortalURL));
    profile.lowBalanceThresholdCredits = optionalNumber(object, "low_balance_threshold_credits");
    profile.appBudgets = optionalList<ZarnAppBudgetStatus>(object, "app_budgets");
    if (const auto current = optionalObject(object, "current_app_budget")) {
        profile.currentAppBudget = ZarnAppBudgetStatus::decode(*current);
    }
    profile.budgetWarnings = optionalList<ZarnBudgetWarning>(object, "budget_warnings");
    return profile;
}
