/*
 * Reads an application's budget from JSON and works out how much of each limit is used. The daily
 * and monthly figures share one rule.
 */
#include "ZarnKit/Cloud/ZarnAppBudgetStatus.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

namespace {

// A given ratio wins, even without a limit. Otherwise 30 spent of 120 gives 0.25, and overspending
// gives more than 1. A zero or negative limit counts as none, which also avoids dividing by zero.
std::optional<double> ratio(std::optional<double> given, double spent, std::optional<double> limit) {
    if (given) return given;
    if (limit && *limit > 0) return spent / *limit;
    return std::nullopt;
}

} // namespace

std::optional<double> ZarnAppBudgetStatus::effectiveDailyRatio() const {
    return ratio(dailyRatio, spentTodayCredits, dailyLimitCredits);
}

std::optional<double> ZarnAppBudgetStatus::effectiveMonthlyRatio() const {
    return ratio(monthlyRatio, spentMonthCredits, monthlyLimitCredits);
}

bool ZarnAppBudgetStatus::hasAnyLimit() const {
    return (dailyLimitCredits && *dailyLimitCredits > 0) || (monthlyLimitCredits && *monthlyLimitCredits > 0);
}

ZarnAppBudgetStatus ZarnAppBudgetStatus::decode(const nlohmann::json& object) {
    using namespace ZarnJSON;
    ZarnAppBudgetStatus budget;
    budget.app = requireString(object, "app");
    budget.dailyLimitCredits = optionalNumber(object, "daily_limit_credits");
    budget.monthlyLimitCredits = optionalNumber(object, "monthly_limit_credits");
    // Missing amounts become 0, but limits and ratios stay empty so that ratio() can tell an
    // unreported value from a zero one.
    budget.spentTodayCredits = optionalNumber(object, "spent_today_credits").value_or(0);
    budget.spentMonthCredits = optionalNumber(object, "spent_month_credits").value_or(0);
    budget.dailyRatio = optionalNumber(object, "daily_ratio");
    budget.monthlyRatio = optionalNumber(object, "monthly_ratio");
    budget.nearLimit = optionalBool(object, "near_limit").value_or(false);
    budget.exceeded = optionalBool(object, "exceeded").value_or(false);
    budget.lowBalanceThresholdCredits = optionalNumber(object, "low_balance_threshold_credits");
    return budget;
}
