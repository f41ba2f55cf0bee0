#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Observation/ZarnSignal.hpp"
#include "ZarnKit/Cloud/ZarnAppBudgetStatus.hpp"
#include "ZarnKit/Cloud/ZarnBudgetWarning.hpp"
#include "ZarnKit/Cloud/ZarnCreditAccountProfile.hpp"
#include "ZarnKit/Cloud/ZarnCreditsHealthStatus.hpp"
#include "ZarnKit/Cloud/ZarnDeviceSignInStart.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// What the credits views read of the account store and call on it: the real store through
// ZarnCreditsViewStoreAdapter, a fake in tests. Main thread only; completions run there.
class ZarnCreditsViewStore {
public:
    virtual ~ZarnCreditsViewStore() = default;

    // Emitted after any published value changed (possibly several times for one operation).
    ZarnSignal<> changed;

    virtual bool isSignedIn() const = 0;
    virtual bool isSigningIn() const = 0;
    virtual bool isRefreshing() const = 0;
    virtual bool isSavingBudget() const = 0;
    virtual std::optional<std::string> pendingConnectURL() const = 0;
    virtual std::optional<ZarnDeviceSignInStart> pendingDeviceSignIn() const = 0;
    virtual std::optional<ZarnCreditAccountProfile> profile() const = 0;
    virtual std::optional<std::string> lastError() const = 0;
    virtual std::string currentAppName() const = 0;
    virtual std::optional<ZarnAppBudgetStatus> currentAppBudget() const = 0;
    virtual std::vector<ZarnBudgetWarning> budgetWarnings() const = 0;
    virtual ZarnCreditsHealthStatus healthStatus() const = 0;

    // The cap editor writes these two around its own save.
    virtual void setSavingBudget(bool saving) = 0;
    virtual void setLastError(std::optional<std::string> text) = 0;

    virtual void refresh(std::function<void()> completion) = 0;
    virtual void refreshIfStale(double maxAgeSeconds, std::function<void()> completion) = 0;
    virtual void startOneClickSignIn() = 0;
    virtual void startDeviceSignIn() = 0;
    virtual void cancelPendingSignIn() = 0;
    virtual void saveManualToken(std::string_view text, std::function<void(bool)> completion) = 0;
    virtual void signOut(std::function<void()> completion) = 0;
    // No name: the running application.
    virtual void deleteAppBudget(const std::optional<std::string>& app, std::function<void(bool)> completion) = 0;
    virtual void openTopUpPage(ZarnLanguage language) = 0;
    virtual void openBudgetsPage(ZarnLanguage language) = 0;
    // The account manager's budget save, off the main thread; the completion gets the error's
    // description, none on success.
    virtual void saveBudgetThroughManager(std::string app, std::optional<double> dailyLimitCredits,
                                          std::optional<double> monthlyLimitCredits,
                                          std::function<void(std::optional<std::string> error)> completion) = 0;
};
