/*
 * Checks how JSON text becomes account profiles, app budgets, budget warnings, device sign-in data
 * and model lists. Text goes through ZarnJSON::parse and then the type's static decode, which
 * either fills in defaults for optional keys or throws ZarnJSONError. Account amounts are held as
 * 64-bit whole micro-units, from which credits and dollars are worked out. The later profile test
 * feeds a new dollar or credit amount to updatingBalance, which returns a changed copy and leaves
 * its base alone.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnCreditAccountProfile.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnDeviceSignInStart.hpp"
#include "ZarnKit/Cloud/ZarnGatewayAIModelsResponse.hpp"

namespace {

// Parsing and decoding can both throw, so a test that expects a decoding error must pass text that
// is valid JSON.
ZarnCreditAccountProfile profileFrom(const char* text) {
    return ZarnCreditAccountProfile::decode(ZarnJSON::parse(text));
}

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

} // namespace

TEST(ZarnCreditAccountProfile, EmptyObjectTakesEveryDefault) {
    const auto profile = profileFrom("{}");
    EXPECT_FALSE(profile.userId || profile.email || profile.name);
    EXPECT_EQ(profile.balanceMicros, 0);
    EXPECT_EQ(profile.heldMicros, 0);
    EXPECT_EQ(profile.availableMicros, 0);
    // At 1000 micro-units to a credit and a million to a dollar, a dollar is 1000 credits unless
    // the reply says otherwise.
    EXPECT_EQ(profile.creditUnitMicros, 1000);
    EXPECT_FALSE(profile.lowBalance);
    EXPECT_EQ(profile.portalUrl, ZarnCreditsAccountManager::defaultPortalURL);
    EXPECT_FALSE(profile.appBudgets || profile.currentAppBudget || profile.budgetWarnings ||
                 profile.lowBalanceThresholdCredits);
}

TEST(ZarnCreditAccountProfile, MissingBalanceIsAvailablePlusHeldAndSaturates) {
    // A null user_id is accepted like a missing one. The balance is 5,000,000 plus 250,000; the
    // 5,000,000 available is 5000 credits when divided by the unit of 1000, and 5 dollars when
    // divided by a million.
    auto profile = profileFrom(R"({"available_micros": 5000000, "held_micros": 250000, "user_id": null})");
    EXPECT_EQ(profile.balanceMicros, 5'250'000);
    EXPECT_DOUBLE_EQ(profile.creditsAvailable(), 5000);
    EXPECT_DOUBLE_EQ(profile.creditsHeld(), 250);
    EXPECT_DOUBLE_EQ(profile.availableUSD(), 5);
    // A balance that is sent is kept as it is, even where it differs from available plus held,
    // here 5 plus 0.
    EXPECT_EQ(profileFrom(R"({"balance_micros": 7, "available_micros": 5})").balanceMicros, 7);

    // Both sums leave the 64-bit range, where plain signed addition is undefined. The negative
    // amount is one above the minimum, so adding -10 has to stop at the minimum.
    profile = profileFrom(R"({"available_micros": 9223372036854775807, "held_micros": 10})");
    EXPECT_EQ(profile.balanceMicros, int64Max);
    profile = profileFrom(R"({"available_micros": -9223372036854775807, "held_micros": -10})");
    EXPECT_EQ(profile.balanceMicros, std::numeric_limits<std::int64_t>::min());
}

// Credits are found by dividing by this unit, so it must never be zero. A number that is too small
// is raised to 1, while a value of the wrong type fails the decode.
TEST(ZarnCreditAccountProfile, CreditUnitBelowOneBecomesOne) {
    EXPECT_EQ(profileFrom(R"({"credit_unit_micros": 0})").creditUnitMicros, 1);
    EXPECT_EQ(profileFrom(R"({"credit_unit_micros": -5})").creditUnitMicros, 1);
    EXPECT_EQ(profileFrom(R"({"credit_unit_micros": 250})").creditUnitMicros, 250);
}

TEST(ZarnCreditAccountProfile, WrongTypesAndFractionsFailTheWholeProfile) {
    // One bad value rejects the whole profile instead of being dropped, and that holds inside
    // nested budgets and warnings too: the second budget in the list lacks its app and takes the
    // first down with it. 1e30 is a whole number but does not fit 64 bits, and 1 is not accepted
    // for a boolean.
    for (const char* text : {
             R"({"credit_unit_micros": "1000"})",
             R"({"available_micros": 1.5})",
             R"({"held_micros": true})",
             R"({"balance_micros": 1e30})",
             R"({"email": 5})",
             R"({"low_balance": "yes"})",
             R"({"portal_url": null, "low_balance_threshold_credits": "2"})",
             R"({"app_budgets": [{"app": "Sorvik"}, {"spent_today_credits": 1}]})",
             R"({"app_budgets": {"app": "Sorvik"}})",
             R"({"current_app_budget": {"app": "Sorvik", "exceeded": 1}})",
             R"({"budget_warnings": [{"kind": "k", "severity": "info"}]})",
             R"({"budget_warnings": ["text"]})",
             R"([])",
         }) {
        EXPECT_THROW(profileFrom(text), ZarnJSONError) << text;
    }
    // A whole number written with a fraction part is still whole.
    EXPECT_EQ(profileFrom(R"({"available_micros": 128000.0})").availableMicros, 128000);
}

TEST(ZarnCreditAccountProfile, NestedBudgetsAndWarningsDecode) {
    const auto profile = profileFrom(R"({
        "name": "Ada", "portal_url": "https://portal.example",
        "app_budgets": [{"app": "Sorvik", "daily_limit_credits": 100, "spent_today_credits": 25}],
        "current_app_budget": {"app": "Sorvik", "near_limit": true, "unknown": [1, 2]},
        "budget_warnings": [{"kind": "cap", "severity": "CRITICAL", "message": "Over"}]})");
    // Stops the test here if one is missing, because reading through an empty optional below would
    // be undefined.
    ASSERT_TRUE(profile.appBudgets && profile.currentAppBudget && profile.budgetWarnings);
    EXPECT_EQ(profile.portalUrl, "https://portal.example");
    // No daily_ratio was sent, so the ratio is worked out as 25 spent of 100.
    EXPECT_DOUBLE_EQ(*(*profile.appBudgets)[0].effectiveDailyRatio(), 0.25);
    EXPECT_TRUE(profile.currentAppBudget->nearLimit);
    // Severity is compared without regard to case, but the id keeps the text as sent. A missing
    // app leaves its place empty, hence the two bars in a row.
    EXPECT_TRUE((*profile.budgetWarnings)[0].isCritical());
    EXPECT_EQ((*profile.budgetWarnings)[0].id(), "cap|CRITICAL||Over");
}

TEST(ZarnAppBudgetStatus, DefaultsAndDerivedRatios) {
    const auto bare = ZarnAppBudgetStatus::decode(ZarnJSON::parse(R"({"app": "Sorvik"})"));
    // Compares the whole value, filled in field order, so a field moved or given another default
    // in the struct shows up here.
    EXPECT_EQ(bare, (ZarnAppBudgetStatus{"Sorvik", {}, {}, 0, 0, {}, {}, false, false, {}}));
    EXPECT_FALSE(bare.effectiveDailyRatio());
    EXPECT_FALSE(bare.hasAnyLimit());

    struct Case {
        const char* json;
        std::optional<double> daily, monthly;
        bool hasAnyLimit;
    };
    // A ratio that was sent wins over one worked out: 0.9 stands although nothing is spent.
    // Without one, a limit of 0 gives no ratio instead of a division by zero. The last row shows
    // that the two answers are separate: a limit of -1 does not count as a limit, yet the ratio
    // sent with it is kept.
    for (const Case& c : {
             Case{R"({"app":"a","daily_limit_credits":100,"spent_today_credits":25})", 0.25, {}, true},
             Case{R"({"app":"a","daily_limit_credits":0,"spent_today_credits":25})", {}, {}, false},
             Case{R"({"app":"a","daily_limit_credits":100,"daily_ratio":0.9})", 0.9, {}, true},
             Case{R"({"app":"a","monthly_limit_credits":100,"spent_month_credits":80})", {}, 0.8, true},
             Case{R"({"app":"a","monthly_limit_credits":-1,"monthly_ratio":0.5})", {}, 0.5, false},
         }) {
        const auto budget = ZarnAppBudgetStatus::decode(ZarnJSON::parse(c.json));
        EXPECT_EQ(budget.effectiveDailyRatio(), c.daily) << c.json;
        EXPECT_EQ(budget.effectiveMonthlyRatio(), c.monthly) << c.json;
        EXPECT_EQ(budget.hasAnyLimit(), c.hasAnyLimit) << c.json;
    }
    // The app is the one key a budget cannot do without, as the bare object above decodes with
    // nothing else.
    EXPECT_THROW(ZarnAppBudgetStatus::decode(ZarnJSON::parse(R"({"daily_limit_credits": 1})")), ZarnJSONError);
}

TEST(ZarnBudgetWarning, IdentityAndSeverity) {
    const auto warning = ZarnBudgetWarning::decode(
        ZarnJSON::parse(R"({"kind": "low", "severity": "info", "app": "Sorvik", "message": "Low"})"));
    EXPECT_EQ(warning.id(), "low|info|Sorvik|Low");
    EXPECT_FALSE(warning.isCritical());
    EXPECT_TRUE((ZarnBudgetWarning{"k", "Critical", {}, "m"}).isCritical());
    EXPECT_THROW(ZarnBudgetWarning::decode(ZarnJSON::parse(R"({"kind": "k", "severity": "info", "message": 1})")),
                 ZarnJSONError);
}

TEST(ZarnCreditAccountProfile, UpdatingBalance) {
    // The balance is left at 0 although 100 is held, so the checks below can tell a recomputed
    // balance from an untouched one.
    ZarnCreditAccountProfile base;
    base.heldMicros = 100;
    base.portalUrl = "https://portal.example";
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        std::optional<double> usd, credits;
        std::int64_t available;
        bool low;
    };
    // Dollars are multiplied by a million and credits by the unit, so 1500.4 credits become
    // 1,500,400. Dollars are used when finite, otherwise credits; thus infinity falls through to
    // the credits, while 1e300 is finite and saturates. Negative amounts become 0. The low flag
    // compares credits with the threshold: 2.5 dollars is 2500 credits, above 2000.
    for (const Case& c : {
             Case{0.0000005, {}, 1, true},              // half a micro-unit rounds away from zero
             Case{-3, {}, 0, true},
             Case{1.5, {}, 1'500'000, true},             // 1500 credits, below the default 2000
             Case{2.5, 999, 2'500'000, false},           // dollars win
             Case{nan, 3000, 3'000'000, false},          // a dollar value that does not count
             Case{inf, 1500.4, 1'500'400, true},
             Case{1e300, {}, int64Max, false},           // beyond 64 bits saturates
         }) {
        const auto updated = base.updatingBalance(c.usd, c.credits);
        EXPECT_EQ(updated.availableMicros, c.available) << c.available;
        // Held credit is added again on each update. In the last row the sum is already at the
        // maximum and must stay there.
        EXPECT_EQ(updated.balanceMicros, ZarnCreditAccountProfile::saturatingSum(c.available, 100));
        EXPECT_EQ(updated.lowBalance, c.low) << c.available;
        EXPECT_EQ(updated.portalUrl, base.portalUrl);
        EXPECT_EQ(updated.heldMicros, 100);
    }
    // With no usable amount the profile comes back unchanged. Recomputing the balance anyway would
    // give 100 instead of 0 and break the equality.
    EXPECT_EQ(base.updatingBalance(nan, nan), base);
    EXPECT_EQ(base.updatingBalance(std::nullopt, -inf), base);

    auto thresholded = base;
    thresholded.lowBalanceThresholdCredits = 10;
    thresholded.creditUnitMicros = 0;  // a unit below 1 counts as 1
    // At a unit of 1, 11 credits are 11 micro-units. The profile's own threshold of 10 replaces
    // the default, under which 11 would be low, and the copy carries the corrected unit.
    const auto updated = thresholded.updatingBalance(std::nullopt, 11);
    EXPECT_EQ(updated.availableMicros, 11);
    EXPECT_EQ(updated.creditUnitMicros, 1);
    EXPECT_FALSE(updated.lowBalance);
}

TEST(ZarnDeviceSignInStart, EveryKeyIsRequired) {
    const auto start = ZarnDeviceSignInStart::decode(ZarnJSON::parse(R"({"device_code": "d", "user_code": "U-1",
        "verification_uri": "https://v", "verification_uri_complete": "https://v?c=U-1",
        "expires_in": 600, "interval": 5})"));
    EXPECT_EQ(start, (ZarnDeviceSignInStart{"d", "U-1", "https://v", "https://v?c=U-1", 600, 5}));
    // Only verification_uri_complete is left out here, so a missing key is an error even when the
    // plain address is present.
    EXPECT_THROW(ZarnDeviceSignInStart::decode(ZarnJSON::parse(R"({"device_code": "d", "user_code": "U-1",
        "verification_uri": "https://v", "expires_in": 600, "interval": 5})")),
                 ZarnJSONError);
    // All six keys are present; the fractional interval alone makes this fail, as it must be a
    // whole number.
    EXPECT_THROW(ZarnDeviceSignInStart::decode(ZarnJSON::parse(R"({"device_code": "d", "user_code": "U-1",
        "verification_uri": "https://v", "verification_uri_complete": "x", "expires_in": 600, "interval": 2.5})")),
                 ZarnJSONError);
}

TEST(ZarnGatewayAIModelsResponse, ProvidersAndAliasesAreRequired) {
    const auto response = ZarnGatewayAIModelsResponse::decode(ZarnJSON::parse(R"({"credit_unit_micros": 1000,
        "providers": [{"id": "openai", "name": "OpenAI", "description": "d", "status": "up",
                       "price_multiplier": 1.2, "hold_usd": 0.05, "models": ["gpt-x"]}],
        "aliases": ["fast"]})"));
    // Has to stop the test on a mismatch, since indexing an empty vector below would be undefined.
    ASSERT_EQ(response.providers.size(), 1u);
    EXPECT_EQ(response.providers[0].models, std::vector<std::string>{"gpt-x"});
    EXPECT_DOUBLE_EQ(response.providers[0].priceMultiplier, 1.2);
    EXPECT_EQ(response.aliases, std::vector<std::string>{"fast"});
    // Each text breaks one rule: no aliases, no credit unit, an alias that is not a string, and a
    // provider with nothing but an id. Unlike the account profile, this reply has no default for
    // the credit unit.
    for (const char* text : {R"({"credit_unit_micros": 1000, "providers": []})",
                             R"({"providers": [], "aliases": []})",
                             R"({"credit_unit_micros": 1000, "providers": [], "aliases": [3]})",
                             R"({"credit_unit_micros": 1000, "providers": [{"id": "x"}], "aliases": []})"}) {
        EXPECT_THROW(ZarnGatewayAIModelsResponse::decode(ZarnJSON::parse(text)), ZarnJSONError) << text;
    }
}
