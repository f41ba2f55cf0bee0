/*
 * Lets the credits views work on the real account store through the abstract ZarnCreditsViewStore.
 * Reads and commands go straight to the store and nothing is cached, so a view that reads again
 * after changed gets the store's current values. saveBudgetThroughManager is the exception: it
 * goes past the store to its manager on a separate thread, and leaves the saving flag, the error
 * and the reload to the caller.
 */
#pragma once

#include <memory>

#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"
#include "ZarnKit/Design/ZarnCreditsViewStore.hpp"

// The credits views' store on the real account store: reads and calls pass through, every
// published signal of the store becomes `changed`.
class ZarnCreditsViewStoreAdapter final : public ZarnCreditsViewStore {
public:
    // The store must not be null: the constructor dereferences it at once to connect to its
    // signals.
    explicit ZarnCreditsViewStoreAdapter(std::shared_ptr<ZarnCreditsAccountStore> store);
    // Cuts the connections made in the constructor. A store shared with others can outlive this
    // adapter and would otherwise emit into a destroyed changed.
    ~ZarnCreditsViewStoreAdapter() override;

    // The adapter on ZarnCreditsAccountStore::shared(), made on first use.
    static std::shared_ptr<ZarnCreditsViewStoreAdapter> shared();

    // Gives direct access to the wrapped store, for what the view interface does not offer.
    const std::shared_ptr<ZarnCreditsAccountStore>& store() const { return store_; }

    bool isSignedIn() const override { return store_->isSignedIn(); }
    bool isSigningIn() const override { return store_->isSigningIn(); }
    bool isRefreshing() const override { return store_->isRefreshing(); }
    bool isSavingBudget() const override { return store_->isSavingBudget(); }
    std::optional<std::string> pendingConnectURL() const override { return store_->pendingConnectURL(); }
    std::optional<ZarnDeviceSignInStart> pendingDeviceSignIn() const override { return store_->pendingDeviceSignIn(); }
    std::optional<ZarnCreditAccountProfile> profile() const override { return store_->profile(); }
    std::optional<std::string> lastError() const override { return store_->lastError(); }
    std::string currentAppName() const override { return store_->currentAppName(); }
    std::optional<ZarnAppBudgetStatus> currentAppBudget() const override { return store_->currentAppBudget(); }
    std::vector<ZarnBudgetWarning> budgetWarnings() const override { return store_->budgetWarnings(); }
    ZarnCreditsHealthStatus healthStatus() const override { return store_->healthStatus(); }

    // The cap editor raises this before its save and lowers it when done; the store holds the
    // flag, so editors on the same store see each other's saves.
    void setSavingBudget(bool saving) override { store_->setSavingBudget(saving); }
    void setLastError(std::optional<std::string> text) override { store_->setLastError(std::move(text)); }

    void refresh(std::function<void()> completion) override { store_->refresh(std::move(completion)); }
    void refreshIfStale(double maxAgeSeconds, std::function<void()> completion) override {
        store_->refreshIfStale(maxAgeSeconds, std::move(completion));
    }
    void startOneClickSignIn() override { store_->startOneClickSignIn(); }
    void startDeviceSignIn() override { store_->startDeviceSignIn(); }
    void cancelPendingSignIn() override { store_->cancelPendingSignIn(); }
    void saveManualToken(std::string_view text, std::function<void(bool)> completion) override {
        store_->saveManualToken(text, std::move(completion));
    }
    void signOut(std::function<void()> completion) override { store_->signOut(std::move(completion)); }
    // An empty app is passed on as it is; the adapter does not fill in the running application's
    // name itself.
    void deleteAppBudget(const std::optional<std::string>& app, std::function<void(bool)> completion) override {
        store_->deleteAppBudget(app, std::move(completion));
    }
    void openTopUpPage(ZarnLanguage language) override { store_->openTopUpPage(language); }
    void openBudgetsPage(ZarnLanguage language) override { store_->openBudgetsPage(language); }
    // Returns before the save has run. The completion comes later through the main executor, with
    // no value on success, and may be empty if the caller does not need the result.
    void saveBudgetThroughManager(std::string app, std::optional<double> dailyLimitCredits,
                                  std::optional<double> monthlyLimitCredits,
                                  std::function<void(std::optional<std::string> error)> completion) override;

private:
    // Shared ownership keeps the store's signals alive for as long as the closures in disconnects_
    // refer to them.
    std::shared_ptr<ZarnCreditsAccountStore> store_;
    // Fetched once at construction and copied into each save thread, which uses it to get back to
    // the main thread.
    std::shared_ptr<ZarnMainExecutor> executor_;
    // One closure for each connected signal. Each holds a plain reference to a signal inside the
    // store, so they must run before store_ is released.
    std::vector<std::function<void()>> disconnects_;
};
