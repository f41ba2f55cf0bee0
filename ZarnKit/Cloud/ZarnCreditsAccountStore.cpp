/*
 * Holds the account state an interface shows: signed in or not, profile, providers, last error and
 * a sign-in or budget change in progress. Blocking manager calls run through inBackground, which
 * brings the outcome back to the main executor, where the state is changed. Longer jobs are chains
 * of such steps, and those that alter the account end in refresh(), which reads the saved token,
 * then the profile, then the providers. Sign-ins carry a generation number, so late results of a
 * cancelled or replaced one can be told apart. The methods expect to be called on the main
 * executor's thread.
 */
#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Http/ZarnURL.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

// Stands in for void as the result of background work, so that a successful Outcome still has a
// value to hold.
struct Done {};

// Rethrows to learn the type, so the pointer must not be null. The order of the handlers matters:
// ZarnCreditsError is itself a ZarnError and would lose its own description if the general handler
// came first.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZarnCreditsError& credits) {
        return credits.errorDescription();
    } catch (const ZarnError& zarn) {
        return zarn.description();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Any other exception type gives false. The pointer must hold an exception, so callers test the
// outcome before asking.
bool isCreditsError(const std::exception_ptr& error, ZarnCreditsError::Kind kind) {
    try {
        std::rethrow_exception(error);
    } catch (const ZarnCreditsError& credits) {
        return credits.kind() == kind;
    } catch (...) {
        return false;
    }
}

std::string runningAppName() { return ZarnFeedbackService::resolvedCurrentAppName(ZarnBundle::main(), "Tindralux"); }

std::string expiredText() { return zarnText("Device approval code expired.", "Onay kodunun süresi doldu."); }

// Addresses from the gateway are opened only when they cannot leak to a plain-text remote.
bool isOpenablePage(const std::string& address) {
    const auto url = ZarnURL::parse(address);
    return url && (url->scheme == "http" || url->scheme == "https") && ZarnURL::isSecureOrLoopback(address);
}

// The limit is inclusive: 0.8 warns, 0.79 does not, and an absent ratio does not either.
bool reachesWarning(std::optional<double> ratio) { return ratio && *ratio >= 0.8; }

} // namespace

template <typename Result>
void ZarnCreditsAccountStore::inBackground(std::function<Result(ZarnCreditsAccountManager&)> work,
                                           std::function<void(ZarnCreditsAccountStore&, Outcome<Result>)> then) {
    // The work shares ownership of the manager but holds the store weakly, so a long network wait
    // does not keep a released store alive. weak_from_this works only for a store owned by a
    // shared_ptr, which shared() and create() provide.
    background_([manager = manager_, executor = executor(), weak = weak_from_this(), work = std::move(work),
                 then = std::move(then)]() mutable {
        // Ends with either a value or an error set; the continuations rely on one being there when
        // the other is not.
        Outcome<Result> outcome;
        try {
            outcome.value = work(*manager);
        } catch (...) {
            // An exception leaving the function of a std::thread would end the process, so it is
            // carried over to the main executor instead.
            outcome.error = std::current_exception();
        }
        executor->post([weak, then = std::move(then), outcome = std::move(outcome)]() mutable {
            // If the store has gone, the continuation is dropped, and with it any completion
            // handler it holds. The locked pointer keeps the store alive while the continuation
            // runs.
            if (auto store = weak.lock()) then(*store, std::move(outcome));
        });
    });
}

std::shared_ptr<ZarnCreditsAccountStore> ZarnCreditsAccountStore::shared() {
    // No executor of its own: it lives as long as the process, longer than any one main executor.
    static const auto store = std::shared_ptr<ZarnCreditsAccountStore>(
        new ZarnCreditsAccountStore(ZarnCreditsAccountManager::shared(), nullptr, {}));
    return store;
}

// Looked up on each use, so a store without an executor of its own follows whichever main executor
// is shared at that moment.
std::shared_ptr<ZarnMainExecutor> ZarnCreditsAccountStore::executor() const {
    return executor_ ? executor_ : ZarnMainExecutor::shared();
}

// Hands the store out in a shared_ptr from the start, as inBackground needs. A null executor means
// the shared one, an empty runner a thread per job.
std::shared_ptr<ZarnCreditsAccountStore> ZarnCreditsAccountStore::create(
    std::shared_ptr<ZarnCreditsAccountManager> manager, std::shared_ptr<ZarnMainExecutor> executor,
    BackgroundRunner background) {
    return std::shared_ptr<ZarnCreditsAccountStore>(
        new ZarnCreditsAccountStore(std::move(manager), std::move(executor), std::move(background)));
}

ZarnCreditsAccountStore::ZarnCreditsAccountStore(std::shared_ptr<ZarnCreditsAccountManager> manager,
                                                 std::shared_ptr<ZarnMainExecutor> executor,
                                                 BackgroundRunner background)
    : manager_(std::move(manager)), executor_(std::move(executor)), background_(std::move(background)) {
    if (!background_) {
        // The thread is detached, so nobody waits for it: work must own or share what it touches.
        // A runner passed in replaces this, for example one that runs the work at once.
        background_ = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    }
}

ZarnCreditsAccountStore::~ZarnCreditsAccountStore() {
    // A browser sign-in blocked on its loopback wait ends now instead of at its time-out.
    if (activeSignInTask_) {
        activeSignInTask_->stop.request_stop();
        activeSignInTask_->timer.cancel();
    }
}

// --- Derived values. ---

std::string ZarnCreditsAccountStore::currentAppName() const {
    // The name in the gateway's own budget record wins, so a budget change made without a name
    // goes to that same record.
    if (profile_ && profile_->currentAppBudget && !profile_->currentAppBudget->app.empty()) {
        return profile_->currentAppBudget->app;
    }
    return runningAppName();
}

std::optional<ZarnAppBudgetStatus> ZarnCreditsAccountStore::currentAppBudget() const {
    if (!profile_) return std::nullopt;
    // The dedicated field wins over the list. The search below is the fallback, ignores case and
    // takes the first match.
    if (profile_->currentAppBudget) return profile_->currentAppBudget;
    if (!profile_->appBudgets) return std::nullopt;
    const std::string name = runningAppName();
    for (const auto& budget : *profile_->appBudgets) {
        if (ZarnUnicodeText::equalsIgnoringCase(budget.app, name)) return budget;
    }
    return std::nullopt;
}

std::vector<ZarnBudgetWarning> ZarnCreditsAccountStore::budgetWarnings() const {
    if (!profile_ || !profile_->budgetWarnings) return {};
    return *profile_->budgetWarnings;
}

// Tests run from worst to mildest and the first hit decides, so a reason for critical is not
// hidden by a mere warning. Without a profile the answer is disconnected even when signed in.
ZarnCreditsHealthStatus ZarnCreditsAccountStore::healthStatus() const {
    if (!isSignedIn_ || !profile_) return ZarnCreditsHealthStatus::disconnected;
    // Zero is already critical. This is the available amount, not the balance, which may still
    // contain held money.
    if (profile_->availableMicros <= 0) return ZarnCreditsHealthStatus::critical;
    const auto budget = currentAppBudget();
    if (budget && budget->exceeded) return ZarnCreditsHealthStatus::critical;
    const auto warnings = budgetWarnings();
    if (std::any_of(warnings.begin(), warnings.end(), [](const auto& warning) { return warning.isCritical(); })) {
        return ZarnCreditsHealthStatus::critical;
    }
    if (budget) {
        // A low balance warns with or without a budget; the other three reasons need one.
        if (reachesWarning(budget->effectiveDailyRatio()) || budget->nearLimit || profile_->lowBalance ||
            reachesWarning(budget->effectiveMonthlyRatio())) {
            return ZarnCreditsHealthStatus::warning;
        }
    } else if (profile_->lowBalance) {
        return ZarnCreditsHealthStatus::warning;
    }
    // Critical warnings have returned above, so whatever is left in the list is a milder one.
    if (!warnings.empty()) return ZarnCreditsHealthStatus::warning;
    return ZarnCreditsHealthStatus::healthy;
}

// Being disconnected is not an alert: a signed-out user gets no warning.
bool ZarnCreditsAccountStore::hasWarningOrAlert() const {
    const auto health = healthStatus();
    return health == ZarnCreditsHealthStatus::warning || health == ZarnCreditsHealthStatus::critical;
}

// --- Refresh. ---

void ZarnCreditsAccountStore::setSignedOutState() {
    assign(isSignedIn_, isSignedInChanged, false);
    assign(profile_, profileChanged, std::optional<ZarnCreditAccountProfile>());
    assign(activeAIProviders_, activeAIProvidersChanged, std::vector<ZarnGatewayAIProvider>());
    // Finding no token counts as a completed sync. Otherwise refreshIfStale would start a full
    // refresh on each call while signed out.
    assign(lastSyncedAt_, lastSyncedAtChanged, std::optional(executor()->now()));
    setLastError(std::nullopt);
}

void ZarnCreditsAccountStore::refresh(std::function<void()> completion) {
    // Common end of all the paths below. The flag is cleared before the completion runs, so a
    // completion may start another refresh; one path without it would block refreshing for good.
    const auto finish = [completion](ZarnCreditsAccountStore& store) {
        store.assign(store.isRefreshing_, store.isRefreshingChanged, false);
        if (completion) completion();
    };
    // A second request does not queue: its completion runs at once, possibly before the running
    // refresh has brought new values.
    if (isRefreshing_) {
        if (completion) completion();
        return;
    }
    assign(isRefreshing_, isRefreshingChanged, true);
    // Reading the token touches files and may wait for the manager's lock, so even this step stays
    // off the main thread.
    inBackground<std::optional<std::string>>(
        [](ZarnCreditsAccountManager& manager) { return manager.savedToken(); },
        [finish](ZarnCreditsAccountStore& store, Outcome<std::optional<std::string>> token) {
            // A failed read and a missing token are treated alike, as signed out.
            if (!token.value || !*token.value) {
                store.setSignedOutState();
                finish(store);
                return;
            }
            store.inBackground<ZarnCreditAccountProfile>(
                [](ZarnCreditsAccountManager& manager) { return manager.fetchProfile(); },
                [finish](ZarnCreditsAccountStore& store, Outcome<ZarnCreditAccountProfile> profile) {
                    if (profile.error) {
                        // Only a refused token ends the signed-in state. After a network or server
                        // error the previous profile stays visible beside the error text, and
                        // lastSyncedAt_ keeps its old time, so the next refreshIfStale can try
                        // again.
                        if (isCreditsError(profile.error, ZarnCreditsError::Kind::unauthorized)) {
                            store.assign(store.isSignedIn_, store.isSignedInChanged, false);
                            store.assign(store.profile_, store.profileChanged,
                                         std::optional<ZarnCreditAccountProfile>());
                        }
                        store.setLastError(describe(profile.error));
                        finish(store);
                        return;
                    }
                    // The profile is set before isSignedIn_, so the signed-in state does not
                    // appear ahead of the data that belongs to it.
                    store.assign(store.profile_, store.profileChanged, std::move(profile.value));
                    store.assign(store.isSignedIn_, store.isSignedInChanged, true);
                    store.assign(store.lastSyncedAt_, store.lastSyncedAtChanged,
                                 std::optional(store.executor()->now()));
                    store.setLastError(std::nullopt);
                    // Profile and error state are already up to date here, but isRefreshing_
                    // remains set until the provider list has arrived or failed.
                    store.inBackground<ZarnGatewayAIModelsResponse>(
                        [](ZarnCreditsAccountManager& manager) { return manager.fetchAvailableAIProviders(); },
                        [finish](ZarnCreditsAccountStore& store, Outcome<ZarnGatewayAIModelsResponse> providers) {
                            // A failed provider list keeps the previous one and shows nothing.
                            if (providers.value) {
                                store.assign(store.activeAIProviders_, store.activeAIProvidersChanged,
                                             providers.value->providers);
                            }
                            finish(store);
                        });
                });
        });
}

void ZarnCreditsAccountStore::refreshIfStale(double maxAgeSeconds, std::function<void()> completion) {
    if (isRefreshing_) {
        if (completion) completion();
        return;
    }
    // Without an earlier sync there is no age to compare, so a full refresh follows.
    if (!lastSyncedAt_) return refresh(std::move(completion));
    const double age = std::chrono::duration<double>(executor()->now() - *lastSyncedAt_).count();
    // Written as a negation so that a NaN limit refreshes too. With a limit of 60, an age of 59.9
    // seconds is fresh and 60 is stale.
    if (!(age < maxAgeSeconds)) return refresh(std::move(completion));
    // Even fresh data is checked against the token file, since the token may have been added or
    // removed there in the meantime. This costs a file read and no network call.
    inBackground<std::optional<std::string>>(
        [](ZarnCreditsAccountManager& manager) { return manager.savedToken(); },
        [completion](ZarnCreditsAccountStore& store, Outcome<std::optional<std::string>> token) {
            const bool hasToken = token.value && token.value->has_value();
            // A failed read counts as no token. When file and state agree nothing is refreshed;
            // when they differ, refresh() sorts it out.
            if (hasToken == store.isSignedIn_) {
                if (completion) completion();
                return;
            }
            store.refresh(completion);
        });
}

// --- Budgets. ---

std::optional<std::string> ZarnCreditsAccountStore::beginBudget(const std::optional<std::string>& app,
                                                                const std::function<void(bool)>& completion) {
    // One budget change at a time: a second one is answered with false and gets no name, which
    // tells the caller to stop. A returned name means the flag is set and finishBudget must follow
    // to clear it.
    if (isSavingBudget_) {
        if (completion) completion(false);
        return std::nullopt;
    }
    setSavingBudget(true);
    std::string name = app ? ZarnUnicodeText::trimmed(*app) : std::string();
    // An absent or blank app means the running one. currentAppName() is read now, on the main
    // thread, and travels into the work as a copy.
    if (name.empty()) name = currentAppName();
    return name;
}

void ZarnCreditsAccountStore::finishBudget(std::exception_ptr error, const std::function<void(bool)>& completion) {
    if (error) {
        // A failed change skips the refresh, because that would clear the error text on success.
        setLastError(describe(error));
        setSavingBudget(false);
        if (completion) completion(false);
        return;
    }
    setLastError(std::nullopt);
    // isSavingBudget_ stays set until the refresh calls back, so controls tied to it do not come
    // free while old limits are still shown. The completion gets true because the change itself
    // succeeded, whatever the refresh finds. Capturing this works because refresh() calls its
    // completion while the store is alive.
    refresh([this, completion] {
        setSavingBudget(false);
        if (completion) completion(true);
    });
}

void ZarnCreditsAccountStore::saveAppBudget(const std::optional<std::string>& app,
                                            std::optional<double> dailyLimitCredits,
                                            std::optional<double> monthlyLimitCredits,
                                            std::optional<double> lowBalanceThresholdCredits,
                                            std::function<void(bool)> completion) {
    const auto name = beginBudget(app, completion);
    if (!name) return;
    inBackground<Done>(
        [name = *name, daily = dailyLimitCredits, monthly = monthlyLimitCredits,
         lowBalance = lowBalanceThresholdCredits](ZarnCreditsAccountManager& manager) {
            // The returned budget is not used: the refresh in finishBudget fetches the whole
            // profile, including warnings that may have changed with the limits.
            manager.saveAppBudget(name, daily, monthly, lowBalance);
            return Done{};
        },
        [completion](ZarnCreditsAccountStore& store, Outcome<Done> outcome) {
            store.finishBudget(outcome.error, completion);
        });
}

void ZarnCreditsAccountStore::deleteAppBudget(const std::optional<std::string>& app,
                                              std::function<void(bool)> completion) {
    const auto name = beginBudget(app, completion);
    if (!name) return;
    // Same course as saving: finishBudget either reports the error or refreshes, and then frees
    // the flag that beginBudget set.
    inBackground<Done>(
        [name = *name](ZarnCreditsAccountManager& manager) {
            manager.deleteAppBudget(name);
            return Done{};
        },
        [completion](ZarnCreditsAccountStore& store, Outcome<Done> outcome) {
            store.finishBudget(outcome.error, completion);
        });
}

// --- Sign-in. ---

std::uint64_t ZarnCreditsAccountStore::beginSignIn() {
    // Numbers are not reused, so a callback holding an old one cannot mistake a later sign-in for
    // its own.
    const std::uint64_t generation = nextGeneration_++;
    // Overwrites the former task without stopping it, which is why both ways of signing in call
    // cancelPendingSignIn first.
    activeSignInTask_ = SignInTask{generation, std::stop_source(), ZarnTimerHandle()};
    assign(isSigningIn_, isSigningInChanged, true);
    setLastError(std::nullopt);
    return generation;
}

// False after a cancel as well as after a replacement. Callbacks of a sign-in ask this before they
// touch the pending values.
bool ZarnCreditsAccountStore::isCurrentSignIn(std::uint64_t generation) const {
    return activeSignInTask_ && activeSignInTask_->generation == generation;
}

void ZarnCreditsAccountStore::finishSignIn(std::uint64_t generation) {
    // A superseded sign-in leaves the newer one's state and handle alone.
    if (!isCurrentSignIn(generation)) return;
    activeSignInTask_.reset();
    assign(isSigningIn_, isSigningInChanged, false);
    assign(pendingConnectURL_, pendingConnectURLChanged, std::optional<std::string>());
    assign(pendingDeviceSignIn_, pendingDeviceSignInChanged, std::optional<ZarnDeviceSignInStart>());
}

void ZarnCreditsAccountStore::cancelPendingSignIn() {
    if (activeSignInTask_) {
        // The stop request ends a browser wait, and cancelling the timer prevents the next device
        // poll. A request already under way is not interrupted; its callback finds another
        // generation or no task.
        activeSignInTask_->stop.request_stop();
        activeSignInTask_->timer.cancel();
    }
    activeSignInTask_.reset();
    assign(isSigningIn_, isSigningInChanged, false);
    assign(pendingConnectURL_, pendingConnectURLChanged, std::optional<std::string>());
    assign(pendingDeviceSignIn_, pendingDeviceSignInChanged, std::optional<ZarnDeviceSignInStart>());
}

void ZarnCreditsAccountStore::startOneClickSignIn() {
    cancelPendingSignIn();
    const std::string portal =
        profile_ ? profile_->portalUrl : std::string(ZarnCreditsAccountManager::defaultPortalURL);
    const std::uint64_t generation = beginSignIn();
    // Copied out now, because the task may be gone or replaced by the time the background work
    // looks at it.
    const std::stop_token stop = activeSignInTask_->stop.get_token();
    inBackground<std::string>(
        [portal, stop, executor = executor(), weak = weak_from_this(), generation](ZarnCreditsAccountManager& manager) {
            // Called on the background thread, so the address is posted to the executor instead of
            // being written to the store directly.
            const auto publish = [executor, weak, generation](const std::string& url) {
                executor->post([weak, generation, url] {
                    // Too late once its sign-in has ended or been replaced.
                    if (auto store = weak.lock(); store && store->isCurrentSignIn(generation)) {
                        store->assign(store->pendingConnectURL_, store->pendingConnectURLChanged,
                                      std::optional(url));
                    }
                });
            };
            // The manager opens the browser, but its own store refresh is switched off: the
            // continuation below refreshes this store, which need not be the shared one.
            return manager.startOneClickSignIn(portal, signInTimeoutSeconds, true, false, publish, stop);
        },
        [generation, stop](ZarnCreditsAccountStore& store, Outcome<std::string> token) {
            if (token.value) {
                // The manager has already saved the token, so the refresh finds it. isSigningIn_
                // is cleared only afterwards, which avoids a moment that shows neither signing in
                // nor signed in.
                store.refresh([&store, generation] { store.finishSignIn(generation); });
                return;
            }
            // A cancel is the user's wish and shows no error. The stop token is asked too, because
            // a stopped sign-in may fail with some other error, and its text would land in the
            // newer attempt.
            if (!stop.stop_requested() && !isCreditsError(token.error, ZarnCreditsError::Kind::signInCancelled)) {
                store.setLastError(describe(token.error));
            }
            store.finishSignIn(generation);
        });
}

void ZarnCreditsAccountStore::startDeviceSignIn() {
    cancelPendingSignIn();
    const std::uint64_t generation = beginSignIn();
    const std::string clientName = runningAppName();
    inBackground<ZarnDeviceSignInStart>(
        [clientName](ZarnCreditsAccountManager& manager) { return manager.startDeviceSignIn(clientName); },
        [generation](ZarnCreditsAccountStore& store, Outcome<ZarnDeviceSignInStart> start) {
            if (!store.isCurrentSignIn(generation)) return;  // cancelled: nothing to show
            if (start.error) {
                store.setLastError(describe(start.error));
                store.finishSignIn(generation);
                return;
            }
            const ZarnDeviceSignInStart reply = *start.value;
            store.assign(store.pendingDeviceSignIn_, store.pendingDeviceSignInChanged, std::optional(reply));
            // The complete address is tried first, since in the device flow it already contains
            // the user code. At most one page opens; if neither qualifies, the sign-in still goes
            // on with the pending reply on display.
            for (const std::string* page : {&reply.verificationURIComplete, &reply.verificationURI}) {
                if (isOpenablePage(*page)) {
                    ZarnWorkspace::openURL(*page);
                    break;
                }
            }
            // Bounded so that a gateway's absurd numbers cannot overflow the clock.
            const std::int64_t lifetime = std::clamp<std::int64_t>(reply.expiresIn, 60, 7 * 24 * 3600);
            // The lower bound keeps a reply of 0 from turning the polling into a tight loop: it
            // becomes 3 seconds.
            const std::int64_t interval = std::clamp<std::int64_t>(reply.interval, 3, 3600);
            store.continueDeviceSignIn(generation, reply.deviceCode,
                                       store.executor()->now() + std::chrono::seconds(lifetime), interval);
        });
}

// One round of polling: check the deadline, wait the interval, ask the gateway, then call this
// again with the interval for the next round. The wait comes first, so the gateway is not asked
// straight after issuing the code.
void ZarnCreditsAccountStore::continueDeviceSignIn(std::uint64_t generation, std::string deviceCode,
                                                   TimePoint deadline, std::int64_t intervalSeconds) {
    if (!isCurrentSignIn(generation)) return;
    if (executor()->now() >= deadline) {
        setLastError(expiredText());
        finishSignIn(generation);
        return;
    }
    // Holds the store weakly, so a waiting timer does not keep it alive, and checks the generation
    // again because the sign-in may have ended during the wait.
    const auto poll = [weak = weak_from_this(), generation, deviceCode, deadline, intervalSeconds] {
        const auto store = weak.lock();
        if (!store || !store->isCurrentSignIn(generation)) return;
        store->inBackground<ZarnDevicePollResult>(
            [deviceCode](ZarnCreditsAccountManager& manager) { return manager.pollDeviceSignIn(deviceCode); },
            [generation, deviceCode, deadline, intervalSeconds](ZarnCreditsAccountStore& store,
                                                                Outcome<ZarnDevicePollResult> result) {
                if (!store.isCurrentSignIn(generation)) return;
                // A single failed request ends the sign-in with its error; only the pending and
                // slowDown answers lead to another round.
                if (result.error) {
                    store.setLastError(describe(result.error));
                    store.finishSignIn(generation);
                    return;
                }
                switch (result.value->value()) {
                case ZarnDevicePollResult::Case::pending:
                    store.continueDeviceSignIn(generation, deviceCode, deadline, intervalSeconds);
                    return;
                case ZarnDevicePollResult::Case::slowDown:
                    // Below 17 the interval grows by 3 seconds, otherwise the next one is 20: 5
                    // gives 8, 16 gives 19 and 17 gives 20. The new value is passed on and so
                    // holds for later rounds.
                    store.continueDeviceSignIn(generation, deviceCode, deadline,
                                               intervalSeconds < 17 ? intervalSeconds + 3 : 20);
                    return;
                case ZarnDevicePollResult::Case::denied:
                    store.setLastError(zarnText("Device connection was denied.", "Cihaz bağlantısı reddedildi."));
                    store.finishSignIn(generation);
                    return;
                case ZarnDevicePollResult::Case::expired:
                    store.setLastError(expiredText());
                    store.finishSignIn(generation);
                    return;
                case ZarnDevicePollResult::Case::approved:
                    // The code has been used, so it disappears at once rather than staying on
                    // display while the refresh runs.
                    store.assign(store.pendingDeviceSignIn_, store.pendingDeviceSignInChanged,
                                 std::optional<ZarnDeviceSignInStart>());
                    store.refresh([&store, generation] { store.finishSignIn(generation); });
                    return;
                }
            });
    };
    // The handle is kept in the task so that a cancel or the destructor can reach the timer. The
    // task exists here because the generation check above has passed.
    activeSignInTask_->timer = executor()->postAfter(std::chrono::seconds(intervalSeconds), poll);
}

void ZarnCreditsAccountStore::saveManualToken(std::string_view text, std::function<void(bool)> completion) {
    const std::string token = ZarnUnicodeText::trimmed(text);
    // Checked before anything is cancelled, so a blank paste leaves a running sign-in alone.
    if (token.empty()) {
        setLastError(zarnText("Please paste a valid Tindralux token.", "Lütfen geçerli bir Tindralux jetonu yapıştırın."));
        if (completion) completion(false);
        return;
    }
    // A sign-in still in progress could otherwise finish later and replace the pasted token with
    // its own.
    cancelPendingSignIn();
    inBackground<Done>(
        [token](ZarnCreditsAccountManager& manager) {
            manager.saveToken(token);
            return Done{};
        },
        [completion](ZarnCreditsAccountStore& store, Outcome<Done>) {
            store.refresh([&store, completion] {
                // Success is judged by the state when the refresh calls back, not by the saving
                // itself: a token the gateway refuses with 401 gives false.
                if (completion) completion(store.isSignedIn_);
            });
        });
}

// --- Portal pages, sign-out and live balances. ---

void ZarnCreditsAccountStore::openPortalPage(const std::optional<std::string>& page) {
    // No address, or one that fails the check, does nothing and sets no error.
    if (page && isOpenablePage(*page)) ZarnWorkspace::openURL(*page);
}

void ZarnCreditsAccountStore::openBudgetsPage(ZarnLanguage language) {
    if (!allowsExternalPortalLinks()) return;
    // Before a profile has been loaded there is no portal address from the gateway, so the
    // built-in one is used.
    const std::string portal =
        profile_ ? profile_->portalUrl : std::string(ZarnCreditsAccountManager::defaultPortalURL);
    openPortalPage(ZarnCreditsAccountManager::budgetsURL(portal, language));
}

void ZarnCreditsAccountStore::openTopUpPage(ZarnLanguage language) {
    if (!allowsExternalPortalLinks()) return;
    const std::string portal =
        profile_ ? profile_->portalUrl : std::string(ZarnCreditsAccountManager::defaultPortalURL);
    openPortalPage(ZarnCreditsAccountManager::topUpURL(portal, language));
}

void ZarnCreditsAccountStore::signOut(std::function<void()> completion) {
    // Ends a pending sign-in first, so that it does not go on working towards a new token while
    // the old one is being removed.
    cancelPendingSignIn();
    inBackground<Done>(
        [](ZarnCreditsAccountManager& manager) {
            manager.signOut();
            return Done{};
        },
        [completion](ZarnCreditsAccountStore& store, Outcome<Done>) {
            // Changed only after the manager has finished, when the local token has been cleared.
            // Until then, up to the logout time limit, the store still shows the old state.
            store.setSignedOutState();
            if (completion) completion();
        });
}

void ZarnCreditsAccountStore::applyLiveBillingBalance(std::optional<double> availableUSD,
                                                      std::optional<double> creditsAvailable) {
    // Filtered before the early return below, so a call with nothing but NaN or infinity leaves
    // the state alone. Passed on, it would change no balance yet still mark the account as signed
    // in.
    if (availableUSD && !std::isfinite(*availableUSD)) availableUSD.reset();
    if (creditsAvailable && !std::isfinite(*creditsAvailable)) creditsAvailable.reset();
    if (!availableUSD && !creditsAvailable) return;
    ZarnCreditAccountProfile base;
    if (profile_) {
        // Starts from a copy of the current profile, so budgets, warnings and the portal address
        // survive a balance update.
        base = *profile_;
    } else {
        // A balance before any profile: a bare wallet of 1000 micro-units a credit.
        base.creditUnitMicros = 1000;
        base.portalUrl = std::string(ZarnCreditsAccountManager::defaultPortalURL);
    }
    // Dollars win when both are given: 1.5 dollars is 1,500,000 micro-units, or 1500 credits at
    // 1000 micro-units each.
    assign(profile_, profileChanged, std::optional(base.updatingBalance(availableUSD, creditsAvailable)));
    assign(isSignedIn_, isSignedInChanged, true);
    // Counts as a sync, so a steady flow of live balances puts off the next refresh by age.
    assign(lastSyncedAt_, lastSyncedAtChanged, std::optional(executor()->now()));
}
