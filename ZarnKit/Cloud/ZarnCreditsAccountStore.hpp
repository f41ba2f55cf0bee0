#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Observation/ZarnSignal.hpp"
#include "ZarnKit/Cloud/ZarnCreditAccountProfile.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnCreditsHealthStatus.hpp"
#include "ZarnKit/Cloud/ZarnDeviceSignInStart.hpp"
#include "ZarnKit/Cloud/ZarnDistributionChannel.hpp"
#include "ZarnKit/Cloud/ZarnGatewayAIProvider.hpp"

// The cloud account as the user interface sees it: signed in or not, the
// wallet, the gateway's AI providers, busy flags, the sign-in waiting for the
// user, the last synchronisation and the last error text.
//
// Bound to the main executor: read it, call it and connect to its signals
// there only. Manager calls run on background threads; their results come
// back through the executor. Every published property has a signal that is
// emitted, after the value changed, with the new value. Operations report
// problems through lastError (English or Turkish), never by throwing; the
// optional completions run on the main executor when an operation is done.
//
// At most one sign-in (browser or device code) runs. Each carries a
// generation: a superseded or cancelled sign-in never clears or publishes
// anything of a newer one.
class ZarnCreditsAccountStore : public std::enable_shared_from_this<ZarnCreditsAccountStore> {
public:
    using TimePoint = ZarnMainExecutor::TimePoint;
    // Runs work off the main thread; by default each piece on a thread of its own.
    using BackgroundRunner = std::function<void(std::function<void()> work)>;

    static constexpr double signInTimeoutSeconds = 180;

    // The process's store on ZarnCreditsAccountManager::shared(). It follows the
    // process's main executor even when that is replaced after the store was
    // made: each operation runs on the executor that is current when it starts.
    static std::shared_ptr<ZarnCreditsAccountStore> shared();
    // Starts no work: the first refresh is up to the caller.
    static std::shared_ptr<ZarnCreditsAccountStore> create(
        std::shared_ptr<ZarnCreditsAccountManager> manager,
        std::shared_ptr<ZarnMainExecutor> executor = ZarnMainExecutor::shared(), BackgroundRunner background = {});
    ~ZarnCreditsAccountStore();
    ZarnCreditsAccountStore(const ZarnCreditsAccountStore&) = delete;
    ZarnCreditsAccountStore& operator=(const ZarnCreditsAccountStore&) = delete;

    const std::shared_ptr<ZarnCreditsAccountManager>& manager() const { return manager_; }

    // --- Published properties. ---
    bool isSignedIn() const { return isSignedIn_; }
    const std::optional<ZarnCreditAccountProfile>& profile() const { return profile_; }
    const std::vector<ZarnGatewayAIProvider>& activeAIProviders() const { return activeAIProviders_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool isSigningIn() const { return isSigningIn_; }
    bool isSavingBudget() const { return isSavingBudget_; }
    const std::optional<std::string>& pendingConnectURL() const { return pendingConnectURL_; }
    const std::optional<ZarnDeviceSignInStart>& pendingDeviceSignIn() const { return pendingDeviceSignIn_; }
    // On the executor's clock.
    const std::optional<TimePoint>& lastSyncedAt() const { return lastSyncedAt_; }
    const std::optional<std::string>& lastError() const { return lastError_; }

    ZarnSignal<bool> isSignedInChanged;
    ZarnSignal<std::optional<ZarnCreditAccountProfile>> profileChanged;
    ZarnSignal<std::vector<ZarnGatewayAIProvider>> activeAIProvidersChanged;
    ZarnSignal<bool> isRefreshingChanged;
    ZarnSignal<bool> isSigningInChanged;
    ZarnSignal<bool> isSavingBudgetChanged;
    ZarnSignal<std::optional<std::string>> pendingConnectURLChanged;
    ZarnSignal<std::optional<ZarnDeviceSignInStart>> pendingDeviceSignInChanged;
    ZarnSignal<std::optional<TimePoint>> lastSyncedAtChanged;
    ZarnSignal<std::optional<std::string>> lastErrorChanged;

    // The views' cap editor writes these two around its own save.
    void setSavingBudget(bool saving) { assign(isSavingBudget_, isSavingBudgetChanged, saving); }
    void setLastError(std::optional<std::string> text) { assign(lastError_, lastErrorChanged, std::move(text)); }

    // --- Derived, read anew each time. ---
    // The current budget's app when it names one, else the running application's display name.
    std::string currentAppName() const;
    // The profile's current budget, else the first listed budget of this application (ignoring case).
    std::optional<ZarnAppBudgetStatus> currentAppBudget() const;
    std::vector<ZarnBudgetWarning> budgetWarnings() const;
    ZarnCreditsHealthStatus healthStatus() const;
    bool hasWarningOrAlert() const;
    ZarnDistributionChannel distributionChannel() const { return ZarnDistributionChannel::current(); }
    bool allowsExternalPortalLinks() const { return distributionChannel() != ZarnDistributionChannel::appStore; }
    bool hasActiveSignInTask() const { return activeSignInTask_.has_value(); }

    // --- Operations. ---
    // Returns at once (completion run at once) while a refresh runs.
    void refresh(std::function<void()> completion = {});
    // Refreshes when never synced, when the last sync is at least that old, or
    // when the token file disagrees with isSignedIn (another application changed it).
    void refreshIfStale(double maxAgeSeconds, std::function<void()> completion = {});
    // An absent or blank name is currentAppName(). Refused (false) while another budget operation runs.
    void saveAppBudget(const std::optional<std::string>& app, std::optional<double> dailyLimitCredits,
                       std::optional<double> monthlyLimitCredits, std::optional<double> lowBalanceThresholdCredits,
                       std::function<void(bool)> completion = {});
    void deleteAppBudget(const std::optional<std::string>& app, std::function<void(bool)> completion = {});
    void startOneClickSignIn();
    void startDeviceSignIn();
    void cancelPendingSignIn();
    // Completion with isSignedIn afterwards; a blank text is refused at once.
    void saveManualToken(std::string_view text, std::function<void(bool)> completion = {});
    void openBudgetsPage(ZarnLanguage language);
    void openTopUpPage(ZarnLanguage language);
    void signOut(std::function<void()> completion = {});
    // A live balance from a credits reply (dollars win over credits; values
    // that are not finite do not count).
    void applyLiveBillingBalance(std::optional<double> availableUSD, std::optional<double> creditsAvailable);

private:
    template <typename Result>
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    struct SignInTask {
        std::uint64_t generation;
        std::stop_source stop;
        ZarnTimerHandle timer;
    };

    ZarnCreditsAccountStore(std::shared_ptr<ZarnCreditsAccountManager> manager,
                            std::shared_ptr<ZarnMainExecutor> executor, BackgroundRunner background);

    template <typename Value, typename Signal>
    void assign(Value& member, Signal& signal, Value value) {
        if (member == value) return;
        member = std::move(value);
        signal.emit(member);
    }
    template <typename Result>
    void inBackground(std::function<Result(ZarnCreditsAccountManager&)> work,
                      std::function<void(ZarnCreditsAccountStore&, Outcome<Result>)> then);

    void setSignedOutState();
    // The app a budget operation is for, else nothing (completion told) while another one runs.
    std::optional<std::string> beginBudget(const std::optional<std::string>& app,
                                           const std::function<void(bool)>& completion);
    void finishBudget(std::exception_ptr error, const std::function<void(bool)>& completion);
    std::uint64_t beginSignIn();
    bool isCurrentSignIn(std::uint64_t generation) const;
    void finishSignIn(std::uint64_t generation);
    void continueDeviceSignIn(std::uint64_t generation, std::string deviceCode, TimePoint deadline,
                              std::int64_t intervalSeconds);
    void openPortalPage(const std::optional<std::string>& page);
    // The store's own executor, else (the process's store) the current main executor.
    std::shared_ptr<ZarnMainExecutor> executor() const;

    std::shared_ptr<ZarnCreditsAccountManager> manager_;
    std::shared_ptr<ZarnMainExecutor> executor_;  // null: ZarnMainExecutor::shared() at each use
    BackgroundRunner background_;

    bool isSignedIn_ = false;
    std::optional<ZarnCreditAccountProfile> profile_;
    std::vector<ZarnGatewayAIProvider> activeAIProviders_;
    bool isRefreshing_ = false;
    bool isSigningIn_ = false;
    bool isSavingBudget_ = false;
    std::optional<std::string> pendingConnectURL_;
    std::optional<ZarnDeviceSignInStart> pendingDeviceSignIn_;
    std::optional<TimePoint> lastSyncedAt_;
    std::optional<std::string> lastError_;

    std::optional<SignInTask> activeSignInTask_;
    std::uint64_t nextGeneration_ = 1;
};
