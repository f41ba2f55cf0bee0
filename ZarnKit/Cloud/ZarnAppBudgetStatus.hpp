#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The spending budget of one application of the account, as the gateway
// reports it. Amounts are decimal numbers of credits.
struct ZarnAppBudgetStatus {
    std::string app;
    std::optional<double> dailyLimitCredits;
    std::optional<double> monthlyLimitCredits;
    double spentTodayCredits = 0;
    double spentMonthCredits = 0;
    std::optional<double> dailyRatio;
    std::optional<double> monthlyRatio;
    bool nearLimit = false;
    bool exceeded = false;
    std::optional<double> lowBalanceThresholdCredits;

    const std::string& id() const { return app; }
    // The gateway's ratio, else spent over the limit when there is a positive limit.
    std::optional<double> effectiveDailyRatio() const;
    std::optional<double> effectiveMonthlyRatio() const;
    bool hasAnyLimit() const;

    // "app" required; missing or null keys take their defaults; a value of the
    // wrong type anywhere throws ZarnJSONError naming the key.
    static ZarnAppBudgetStatus decode(const nlohmann::json& object);

    bool operator==(const ZarnAppBudgetStatus&) const = default;
};
