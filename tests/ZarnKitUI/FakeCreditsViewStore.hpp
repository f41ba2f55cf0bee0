/*
 * Gives credits views a scripted account, so a test decides what they read and when a slow
 * operation finishes. A test sets the public fields and calls publish(), which makes listeners
 * read the getters again. Calls from the view go the other way: they append to one shared log, and
 * some also keep their arguments or completion. Nothing completes a parked operation except the
 * test invoking its pending callback. The helper at the end builds the profile from which the
 * budget and warning getters derive their answers.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"

// A credits store the views can be driven with: values are set by hand, every call is logged in
// order, and operations that would wait on the gateway keep their completion for the test.
class FakeCreditsViewStore final : public ZarnCreditsViewStore {
public:
    // Of the four flags only savingBudget is ever changed by a call; signing in, signing out and
    // refreshing leave theirs as the test set them.
    bool signedIn = false, signingIn = false, refreshing = false, savingBudget = false;
    std::optional<std::string> connectURL;
    std::optional<ZarnDeviceSignInStart> device;
    std::optional<ZarnCreditAccountProfile> profileValue;
    std::optional<std::string> error;
    std::string appName = "Sorvik";
    ZarnCreditsHealthStatus health = ZarnCreditsHealthStatus::disconnected;

    std::vector<std::string> calls;
    // Each slot holds one completion, so a second call of the same kind replaces the first.
    // Invoking a slot that was never filled throws std::bad_function_call.
    std::function<void(std::optional<std::string>)> pendingManagerSave;
    std::function<void()> pendingRefresh;
    std::function<void(bool)> pendingDelete;
    std::function<void(bool)> pendingToken;
    std::string savedApp;
    std::optional<double> savedDaily, savedMonthly;
    std::string savedToken;

    // Assigning a field is silent, so set all the values that belong together first and publish
    // once.
    void publish() { changed.emit(); }

    bool isSignedIn() const override { return signedIn; }
    bool isSigningIn() const override { return signingIn; }
    bool isRefreshing() const override { return refreshing; }
    bool isSavingBudget() const override { return savingBudget; }
    std::optional<std::string> pendingConnectURL() const override { return connectURL; }
    std::optional<ZarnDeviceSignInStart> pendingDeviceSignIn() const override { return device; }
    std::optional<ZarnCreditAccountProfile> profile() const override { return profileValue; }
    std::optional<std::string> lastError() const override { return error; }
    std::string currentAppName() const override { return appName; }
    // Empty in two cases: no profile at all, or a profile that carries no budget for the app.
    std::optional<ZarnAppBudgetStatus> currentAppBudget() const override {
        return profileValue ? profileValue->currentAppBudget : std::nullopt;
    }
    std::vector<ZarnBudgetWarning> budgetWarnings() const override {
        // A missing profile and a profile without a warning list both come back as an empty
        // vector, so callers can't tell them apart here.
        return profileValue ? profileValue->budgetWarnings.value_or(std::vector<ZarnBudgetWarning>{})
                            : std::vector<ZarnBudgetWarning>{};
    }
    ZarnCreditsHealthStatus healthStatus() const override { return health; }

    void setSavingBudget(bool saving) override {
        calls.push_back(saving ? "setSavingBudget(true)" : "setSavingBudget(false)");
        // The value is stored before publishing, so a listener that reads isSavingBudget() during
        // the signal sees the new state.
        savingBudget = saving;
        publish();
    }
    void setLastError(std::optional<std::string> text) override {
        // The log entry has to be built before the next line moves the text away; clearing the
        // error is logged as "none".
        calls.push_back(text ? "setLastError(" + *text + ")" : "setLastError(none)");
        error = std::move(text);
        publish();
    }
    void refresh(std::function<void()> completion) override {
        calls.push_back("refresh");
        pendingRefresh = std::move(completion);
    }
    // Fresh enough: nothing to fetch, the completion runs at once.
    void refreshIfStale(double maxAgeSeconds, std::function<void()> completion) override {
        // The age is cut to whole seconds to keep the entry easy to compare: 300.0 becomes
        // "refreshIfStale(300)".
        calls.push_back("refreshIfStale(" + std::to_string(int(maxAgeSeconds)) + ")");
        if (completion) completion();
    }
    void startOneClickSignIn() override { calls.push_back("startOneClickSignIn"); }
    void startDeviceSignIn() override { calls.push_back("startDeviceSignIn"); }
    void cancelPendingSignIn() override { calls.push_back("cancelPendingSignIn"); }
    void saveManualToken(std::string_view text, std::function<void(bool)> completion) override {
        calls.push_back("saveManualToken");
        // Copied because a string_view doesn't own its characters. The token is kept out of the
        // call log and is checked through savedToken.
        savedToken = std::string(text);
        pendingToken = std::move(completion);
    }
    // The completion is dropped, and signedIn keeps its value until the test changes it.
    void signOut(std::function<void()>) override { calls.push_back("signOut"); }
    void deleteAppBudget(const std::optional<std::string>& app, std::function<void(bool)> completion) override {
        // No app name means the current app, logged as "deleteAppBudget(current)".
        calls.push_back(app ? "deleteAppBudget(" + *app + ")" : "deleteAppBudget(current)");
        pendingDelete = std::move(completion);
    }
    void openTopUpPage(ZarnLanguage language) override {
        calls.push_back("openTopUpPage(" + std::string(language.code()) + ")");
    }
    void openBudgetsPage(ZarnLanguage language) override {
        calls.push_back("openBudgetsPage(" + std::string(language.code()) + ")");
    }
    void saveBudgetThroughManager(std::string app, std::optional<double> daily, std::optional<double> monthly,
                                  std::function<void(std::optional<std::string>)> completion) override {
        // Logged under a name different from the method's, so expectations must use
        // "managerSaveAppBudget".
        calls.push_back("managerSaveAppBudget");
        savedApp = std::move(app);
        savedDaily = daily;
        savedMonthly = monthly;
        pendingManagerSave = std::move(completion);
    }
};

// A signed-in profile of `availableMicros` with the given budget and warnings.
inline ZarnCreditAccountProfile fakeProfile(std::int64_t availableMicros, std::optional<ZarnAppBudgetStatus> budget = {},
                                            std::vector<ZarnBudgetWarning> warnings = {}) {
    ZarnCreditAccountProfile profile;
    profile.email = "ada@example.com";
    // Available and balance are the same amount. With 1000 micros to a credit, 1500000 is 1,500
    // credits.
    profile.availableMicros = availableMicros;
    profile.balanceMicros = availableMicros;
    profile.creditUnitMicros = 1000;
    profile.portalUrl = "https://account.tindralux.com";
    profile.currentAppBudget = std::move(budget);
    // An empty list leaves the optional unset rather than holding an empty vector.
    if (!warnings.empty()) profile.budgetWarnings = std::move(warnings);
    return profile;
}
