#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ZarnKit/Cloud/ZarnAppBudgetStatus.hpp"
#include "ZarnKit/Cloud/ZarnBudgetWarning.hpp"

// The account's wallet as the profile request returns it. Money is in
// micro-units (millionths of a US dollar); a credit is creditUnitMicros of them.
struct ZarnCreditAccountProfile {
    std::optional<std::string> userId;
    std::optional<std::string> email;
    std::optional<std::string> name;
    std::int64_t balanceMicros = 0;
    std::int64_t heldMicros = 0;
    std::int64_t availableMicros = 0;
    std::int64_t creditUnitMicros = 1000;
    bool lowBalance = false;
    std::string portalUrl;
    std::optional<double> lowBalanceThresholdCredits;
    std::optional<std::vector<ZarnAppBudgetStatus>> appBudgets;
    std::optional<ZarnAppBudgetStatus> currentAppBudget;
    std::optional<std::vector<ZarnBudgetWarning>> budgetWarnings;

    // Low-balance threshold in credits when the profile names none.
    static constexpr double defaultLowBalanceThresholdCredits = 2000;

    double creditsAvailable() const;
    double creditsHeld() const;
    double availableUSD() const;

    // The profile with a live balance: dollars win over credits; values that
    // are absent or not finite do not count; neither counting changes nothing.
    ZarnCreditAccountProfile updatingBalance(std::optional<double> availableUSD,
                                             std::optional<double> creditsAvailable) const;

    // Tolerant of missing keys (see the defaults above; a missing balance is
    // available plus held, a unit below 1 is 1), strict about types: a wrong
    // type anywhere, a fraction where a whole number belongs or a bad nested
    // entry throws ZarnJSONError naming the key.
    static ZarnCreditAccountProfile decode(const nlohmann::json& object);

    // value × scale rounded half away from zero into micro-units; negative
    // gives 0, beyond the 64-bit range gives its largest value.
    static std::int64_t micros(double value, double scale);
    // a + b, held at the 64-bit limits instead of wrapping.
    static std::int64_t saturatingSum(std::int64_t a, std::int64_t b);

    bool operator==(const ZarnCreditAccountProfile&) const = default;
};
