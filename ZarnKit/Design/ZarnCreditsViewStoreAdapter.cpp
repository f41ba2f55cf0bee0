/*
 * Connects the account store to the views' interface: nine store signals are merged into the
 * single changed signal, and budget saves are run on a thread of their own. The constructor keeps
 * a disconnecting closure for each connection, and the destructor runs them all. A save's result,
 * success or error text, is posted back through the main executor before the completion sees it.
 */
#include "ZarnKit/Design/ZarnCreditsViewStoreAdapter.hpp"

#include <thread>

#include "ZarnKit/Cloud/ZarnCreditsError.hpp"

namespace {

template <typename Signal>
std::function<void()> forward(Signal& signal, ZarnSignal<>& changed) {
    // The signal's value is dropped, as listeners read the current state themselves. The lambda
    // holds changed by reference, so the connection must be cut before the adapter goes.
    const auto id = signal.connect([&changed](const auto&) { changed.emit(); });
    return [&signal, id] { signal.disconnect(id); };
}

// Rethrows the stored exception to learn its type. The handlers are tried in order, so a credits
// error yields its own description before the general what() is considered.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZarnCreditsError& credits) {
        return credits.errorDescription();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

ZarnCreditsViewStoreAdapter::ZarnCreditsViewStoreAdapter(std::shared_ptr<ZarnCreditsAccountStore> store)
    : store_(std::move(store)), executor_(ZarnMainExecutor::shared()) {
    auto& s = *store_;
    disconnects_ = {forward(s.isSignedInChanged, changed),       forward(s.profileChanged, changed),
                    forward(s.isRefreshingChanged, changed),     forward(s.isSigningInChanged, changed),
                    forward(s.isSavingBudgetChanged, changed),   forward(s.pendingConnectURLChanged, changed),
                    forward(s.pendingDeviceSignInChanged, changed), forward(s.lastSyncedAtChanged, changed),
                    forward(s.lastErrorChanged, changed)};
}

ZarnCreditsViewStoreAdapter::~ZarnCreditsViewStoreAdapter() {
    // Runs while store_ still keeps the signals alive, since members are released only after this
    // body.
    for (const auto& disconnect : disconnects_) disconnect();
}

std::shared_ptr<ZarnCreditsViewStoreAdapter> ZarnCreditsViewStoreAdapter::shared() {
    static const auto adapter = std::make_shared<ZarnCreditsViewStoreAdapter>(ZarnCreditsAccountStore::shared());
    return adapter;
}

void ZarnCreditsViewStoreAdapter::saveBudgetThroughManager(
    std::string app, std::optional<double> dailyLimitCredits, std::optional<double> monthlyLimitCredits,
    std::function<void(std::optional<std::string> error)> completion) {
    // Captures the manager and executor rather than the adapter, so the detached thread can finish
    // after the adapter is gone.
    std::thread([manager = store_->manager(), executor = executor_, app = std::move(app), dailyLimitCredits,
                 monthlyLimitCredits, completion = std::move(completion)]() mutable {
        std::optional<std::string> error;
        // An exception leaving a thread's function would end the process, so each one is caught
        // and turned into text.
        try {
            manager->saveAppBudget(app, dailyLimitCredits, monthlyLimitCredits, std::nullopt);
        } catch (...) {
            error = describe(std::current_exception());
        }
        executor->post([completion = std::move(completion), error = std::move(error)] {
            if (completion) completion(error);
        });
    }).detach();
}
