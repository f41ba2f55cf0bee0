/*
 * Checks the store that sits on top of the account manager and holds what an interface would show:
 * sign-in state, profile, providers, errors and running operations. Tests set replies on a fake
 * gateway, start an operation on the store, and then run the manual executor, since results are
 * applied only when its queue is pumped or its clock is advanced. Most scenarios therefore need no
 * real waiting; the browser sign-in tests use real threads and pump until a condition holds. The
 * fixture also captures the pages the store opens, through a launcher override that applies to the
 * whole process.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnCreditsFakeGateway.hpp"
#include "ZarnLoopbackTestClient.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Cloud/ZarnLoopbackHTTP.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace ZarnLoopbackTestClient;

namespace {

// The text is static so that the returned pointer stays valid after the function ends. The next
// call overwrites it, so the result has to be used or copied at once.
const char* providersReply(const char* id) {
    static std::string text;
    text = std::string(R"({"credit_unit_micros":1000,"aliases":[],"providers":[{"id":")") + id +
           R"(","name":"N","description":"d","status":"up","price_multiplier":1,"hold_usd":0,"models":[]}]})";
    return text.c_str();
}

// A store on a fake gateway and a manual clock. Without `threaded` the
// manager calls run inline, so the executor alone decides what has happened.
struct StoreFixture {
    ZarnCreditsFakeGateway gateway;
    fs::path folder = sorvik::test::makeTemporaryDirectory("store");
    // Uses the folder and the gateway's address, so both must stay declared above it; members are
    // initialised in declaration order.
    std::shared_ptr<ZarnCreditsAccountManager> manager =
        std::make_shared<ZarnCreditsAccountManager>(folder, std::nullopt, gateway.baseURL());
    // Holds back the store's queued work and timers until a test runs them, and supplies the time
    // that lastSyncedAt is compared with.
    std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();
    std::shared_ptr<ZarnCreditsAccountStore> store;
    std::vector<std::string> opened;
    // Guards the list of opened pages, because in threaded mode the launcher may be called on
    // another thread than the one reading the list.
    std::mutex openedMutex;

    // The inline runner executes the work before it returns, on the caller's thread. For threaded
    // tests a null runner is passed, which leaves the choice of threads to the store.
    explicit StoreFixture(bool threaded = false) {
        ZarnCreditsAccountStore::BackgroundRunner inline_ = [](std::function<void()> work) { work(); };
        store = ZarnCreditsAccountStore::create(manager, executor, threaded ? nullptr : inline_);
        // The override captures this fixture, so it must not outlive it. It records the argument
        // after the program name, which is the page address, and returns true so that the launch
        // counts as successful.
        ZarnWorkspace::setLauncherOverride([this](const std::vector<std::string>& arguments) {
            std::lock_guard lock(openedMutex);
            opened.push_back(arguments.at(1));
            return true;
        });
    }
    // The store is released while the override is still in place. Left to normal member
    // destruction it would go after this body, when the real launcher is active again.
    ~StoreFixture() {
        store.reset();
        ZarnWorkspace::setLauncherOverride({});
    }
    // Returns a copy made under the lock, so the caller can compare it while further pages arrive.
    std::vector<std::string> openedPages() {
        std::lock_guard lock(openedMutex);
        return opened;
    }
    // Runs what is due now and leaves the clock where it is, so a sleeping poll stays asleep until
    // a test advances the time.
    void settle() { executor->runPending(); }
    // Waits in real time for work on other threads, running the executor between short sleeps. It
    // gives up with false after ten seconds; the manual clock does not move meanwhile.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            executor->runPending();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Brings the store to a signed-in state through a complete refresh, so both replies are set
    // first. Calling it again replaces the profile, which lets tests go through several profiles
    // with one fixture. It also puts back working replies after a test has set failing ones.
    void signedIn(const std::string& profile = R"({"available_micros": 5000000})") {
        manager->saveToken("tok");
        gateway.reply("GET", "/v1/me", {200, profile});
        gateway.reply("GET", "/v1/ai/models", {200, providersReply("first")});
        store->refresh();
        settle();
    }
    // Counts exact matches of the request target whatever the method was; each comparison adds 0
    // or 1.
    std::size_t requests(const std::string& target) {
        std::size_t count = 0;
        for (const auto& request : gateway.received()) count += request.target == target;
        return count;
    }
};

// The name depends on the bundle the tests run in, so it is resolved instead of being written out
// as a literal.
std::string runningAppName() { return ZarnFeedbackService::resolvedCurrentAppName(ZarnBundle::main(), "Tindralux"); }

} // namespace

TEST(ZarnCreditsAccountStore, RefreshWithoutTokenSignsOut) {
    StoreFixture f;
    std::vector<bool> refreshing;
    // Connected before the refresh starts, otherwise the change to true would be missed.
    f.store->isRefreshingChanged.connect([&](bool value) { refreshing.push_back(value); });
    // Moves the clock off its starting point, so that the time recorded by the refresh can be told
    // apart from the time of construction.
    f.executor->advance(5s);
    f.store->refresh();
    f.settle();
    EXPECT_FALSE(f.store->isSignedIn());
    // Finding no token is a complete answer, so it counts as a sync even though no request was
    // sent.
    EXPECT_EQ(f.store->lastSyncedAt(), f.executor->now());
    EXPECT_EQ(f.store->lastError(), std::nullopt);
    EXPECT_EQ(refreshing, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.gateway.requestCount(), 0u);
}

// The process's store outlives the main executors tests swap in: each refresh
// comes back on the one current when it started, not the one it was made under.
TEST(ZarnCreditsAccountStore, TheProcessStoreFollowsTheCurrentMainExecutor) {
    // The second round is the one that matters: the shared store already exists, but the executor
    // it was first used with has been replaced. A store that held on to the old one would never
    // report back here.
    for (int round = 0; round < 2; ++round) {
        const sorvik::test::ScopedManualMainExecutor main;
        const auto store = ZarnCreditsAccountStore::shared();
        bool refreshed = false;
        store->refresh([&] { refreshed = true; });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The shared store may work on another thread, so the queue is pumped in real time for up
        // to ten seconds rather than once.
        while (!refreshed && std::chrono::steady_clock::now() < deadline) {
            main.executor->runPending();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(refreshed) << "round " << round;
        EXPECT_EQ(store->lastSyncedAt(), main.executor->now()) << "on the current executor's clock";
    }
}

TEST(ZarnCreditsAccountStore, OneRefreshAtATime) {
    StoreFixture f;
    f.manager->saveToken("tok");
    f.gateway.reply("GET", "/v1/me", {200, "{}"});
    // Not settled on purpose: the result still waits in the executor, so this refresh counts as
    // running when the second one is asked for.
    f.store->refresh();
    bool secondDone = false;
    f.store->refresh([&] { secondDone = true; });
    EXPECT_TRUE(secondDone);  // returns at once, without waiting for the running one
    f.settle();
    EXPECT_TRUE(f.store->isSignedIn());
    // The second call only ran its completion and did not queue another fetch for later.
    EXPECT_EQ(f.requests("/v1/me"), 1u);
}

// The profile and the provider list are judged separately: failing providers are ignored, a
// refused token drops the profile, and other profile errors keep it and show a message.
TEST(ZarnCreditsAccountStore, FailedRequestsKeepWhatTheyShould) {
    StoreFixture f;
    f.signedIn();
    ASSERT_EQ(f.store->activeAIProviders().size(), 1u);

    // A failing provider list keeps the old one and shows nothing.
    f.gateway.reply("GET", "/v1/me", {200, R"({"available_micros": 7})"});
    f.gateway.reply("GET", "/v1/ai/models", {500, "down"});
    f.store->refresh();
    f.settle();
    EXPECT_TRUE(f.store->isSignedIn());
    // The new balance is taken over although the provider request of the same refresh failed.
    EXPECT_EQ(f.store->profile()->availableMicros, 7);
    EXPECT_EQ(f.store->lastError(), std::nullopt);
    EXPECT_EQ(f.store->activeAIProviders()[0].id, "first");

    // An unauthorised profile signs out locally, keeps the providers and the token.
    f.gateway.reply("GET", "/v1/me", {401, ""});
    // The time is remembered and the clock moved by a second, so a wrongly updated sync time would
    // show as a difference below.
    const auto synced = f.store->lastSyncedAt();
    f.executor->advance(1s);
    f.store->refresh();
    f.settle();
    EXPECT_FALSE(f.store->isSignedIn());
    EXPECT_EQ(f.store->profile(), std::nullopt);
    EXPECT_EQ(f.store->lastError(), ZarnCreditsError::unauthorized().errorDescription());
    EXPECT_EQ(f.store->activeAIProviders().size(), 1u);
    EXPECT_EQ(f.store->lastSyncedAt(), synced);
    EXPECT_EQ(f.manager->savedToken(), "tok");

    // Any other failure keeps the profile and only reports.
    f.signedIn();
    // A 503 says nothing about the token, so the user stays signed in and sees the status and body
    // as "HTTP 503: maintenance".
    f.gateway.reply("GET", "/v1/me", {503, "maintenance"});
    f.store->refresh();
    f.settle();
    EXPECT_TRUE(f.store->isSignedIn());
    EXPECT_EQ(f.store->lastError(), "HTTP 503: maintenance");
}

TEST(ZarnCreditsAccountStore, RefreshIfStale) {
    StoreFixture f;
    f.signedIn();
    const std::size_t afterFirst = f.gateway.requestCount();
    f.executor->advance(60s);
    // The last sync is 60 seconds old and the limit is 300, so no request may go out.
    f.store->refreshIfStale(300);
    f.settle();
    EXPECT_EQ(f.gateway.requestCount(), afterFirst);

    // Another application of the maker removed the token: the store notices.
    ZarnCreditsAccountManager(f.folder, std::nullopt, f.gateway.baseURL()).clearLocalToken();
    // The data is still only 60 seconds old, but the missing token contradicts the signed-in
    // state, and that alone makes the store refresh.
    f.store->refreshIfStale(300);
    f.settle();
    EXPECT_FALSE(f.store->isSignedIn());
    EXPECT_EQ(f.store->lastSyncedAt(), f.executor->now());

    f.manager->saveToken("tok");
    f.executor->advance(300s);  // old enough, whatever the token says
    f.store->refreshIfStale(300);
    f.settle();
    EXPECT_TRUE(f.store->isSignedIn());
}

// Critical reasons are an empty balance, an exceeded budget or a critical warning. Lesser signs
// such as a low balance, a budget near its limit or another warning give the warning state, and a
// store without a profile is disconnected.
TEST(ZarnCreditsAccountStore, HealthStatus) {
    const std::string app = runningAppName();
    struct Case {
        std::string profile;
        ZarnCreditsHealthStatus health;
    };
    using H = ZarnCreditsHealthStatus;
    // The budget limit sits at a ratio of 0.8: 0.8 warns and 0.79 does not. Without a given ratio
    // it is worked out, so 80 spent of 100 also warns, while a limit of 0 means no limit and stays
    // healthy. Severity and application names match in any case, and another application's
    // exceeded budget is ignored.
    const std::vector<Case> cases = {
        {R"({"available_micros": 0})", H::critical},
        {R"({"available_micros": 9000000000, "current_app_budget": {"app": "x", "exceeded": true}})", H::critical},
        {R"({"available_micros": 9, "budget_warnings": [{"kind":"k","severity":"Critical","message":"m"}]})",
         H::critical},
        {R"({"available_micros": 9, "current_app_budget": {"app": "x", "daily_ratio": 0.8}})", H::warning},
        {R"({"available_micros": 9, "current_app_budget": {"app": "x", "daily_ratio": 0.79}})", H::healthy},
        {R"({"available_micros": 9, "current_app_budget": {"app": "x", "monthly_limit_credits": 100,
             "spent_month_credits": 80}})", H::warning},
        {R"({"available_micros": 9, "current_app_budget": {"app": "x", "monthly_limit_credits": 0,
             "spent_month_credits": 80}})", H::healthy},
        {R"({"available_micros": 9, "current_app_budget": {"app": "x", "near_limit": true}})", H::warning},
        {R"({"available_micros": 9, "low_balance": true})", H::warning},
        {R"({"available_micros": 9, "budget_warnings": [{"kind":"k","severity":"info","message":"m"}]})",
         H::warning},
        {R"({"available_micros": 9, "app_budgets": [{"app": ")" + ZarnUnicodeText::uppercased(app) +
             R"(", "exceeded": true}]})", H::critical},
        {R"({"available_micros": 9, "app_budgets": [{"app": "someone else", "exceeded": true}]})", H::healthy},
    };
    StoreFixture f;
    // Read before the first sign-in, because the loop below leaves a profile in place.
    EXPECT_EQ(f.store->healthStatus(), H::disconnected);
    for (const auto& c : cases) {
        f.signedIn(c.profile);
        EXPECT_EQ(f.store->healthStatus(), c.health) << c.profile;
        // Both elevated states count as a warning or alert; the healthy rows must give false.
        EXPECT_EQ(f.store->hasWarningOrAlert(), c.health == H::warning || c.health == H::critical);
    }
}

TEST(ZarnCreditsAccountStore, CurrentApplicationBudget) {
    const std::string app = runningAppName();
    StoreFixture f;
    // Two entries fit the running application: a lower-case one marked near its limit, and a later
    // one with the exact spelling and no mark. The mark tells which of them was picked.
    f.signedIn(R"({"available_micros": 9, "app_budgets": [{"app": "other"}, {"app": ")" +
               ZarnUnicodeText::lowercased(app) + R"(", "near_limit": true}, {"app": ")" + app + R"("}]})");
    ASSERT_TRUE(f.store->currentAppBudget());
    EXPECT_TRUE(f.store->currentAppBudget()->nearLimit);  // the first match, whatever its case
    // The list entry supplies the budget but not the name: the application keeps its own spelling.
    EXPECT_EQ(f.store->currentAppName(), app);
    // A budget the gateway singles out as current takes precedence over the list and also supplies
    // the application name.
    f.signedIn(R"({"available_micros": 9, "current_app_budget": {"app": "Named"}, "app_budgets": [{"app": "x"}]})");
    EXPECT_EQ(f.store->currentAppBudget()->app, "Named");
    EXPECT_EQ(f.store->currentAppName(), "Named");
}

// A balance reported alongside a paid call updates the profile without a request, and creates a
// profile if there is none.
TEST(ZarnCreditsAccountStore, LiveBalance) {
    struct Case {
        std::optional<double> usd, credits;
        std::int64_t micros;
        bool low;
    };
    // One dollar is 1,000,000 micros and one credit is 1,000 by default, so 1500.4 credits give
    // 1,500,400. Dollars win when both are given: 2.5 gives 2,500,000 and the 999 credits are
    // ignored. Negative amounts become 0, and 1e300 stops at the largest 64-bit value instead of
    // overflowing.
    for (const Case& c : {Case{std::nullopt, 1500.4, 1'500'400, true}, Case{2.5, 999, 2'500'000, false},
                          Case{-1, std::nullopt, 0, true}, Case{1e300, std::nullopt, INT64_MAX, false}}) {
        // A new fixture for each row, so the profile is created from the live balance each time
        // and not carried over.
        StoreFixture f;
        f.executor->advance(3s);
        f.store->applyLiveBillingBalance(c.usd, c.credits);
        ASSERT_TRUE(f.store->profile());
        EXPECT_EQ(f.store->profile()->availableMicros, c.micros);
        EXPECT_EQ(f.store->profile()->balanceMicros, c.micros);
        EXPECT_EQ(f.store->profile()->lowBalance, c.low);
        EXPECT_EQ(f.store->profile()->portalUrl, ZarnCreditsAccountManager::defaultPortalURL);
        EXPECT_TRUE(f.store->isSignedIn());
        EXPECT_EQ(f.store->lastSyncedAt(), f.executor->now());
    }
    StoreFixture f;
    f.store->applyLiveBillingBalance(std::nullopt, std::nullopt);
    // Infinity and NaN have no meaning as a balance and are dropped like missing values;
    // converting them to an integer would be undefined.
    f.store->applyLiveBillingBalance(INFINITY, NAN);
    EXPECT_FALSE(f.store->isSignedIn() || f.store->profile());

    // On a profile: held amounts and the unit stay.
    f.signedIn(R"({"available_micros": 1, "held_micros": 500, "credit_unit_micros": 10, "name": "Ada"})");
    // The unit of 10 micros from the profile applies: 30,000 credits make 300,000 available, and
    // the total adds the 500 held for 300,500.
    f.store->applyLiveBillingBalance(std::nullopt, 30000);
    EXPECT_EQ(f.store->profile()->availableMicros, 300000);
    EXPECT_EQ(f.store->profile()->balanceMicros, 300500);
    EXPECT_EQ(f.store->profile()->name, "Ada");
}

TEST(ZarnCreditsAccountStore, PastedToken) {
    StoreFixture f;
    f.gateway.reply("POST", "/v1/device/code", {200, R"({"device_code":"d","user_code":"U","verification_uri":
        "https://v.example","verification_uri_complete":"https://v.example/U","expires_in":600,"interval":5})"});
    // Starts a device sign-in first, so the test can see which pasted tokens end it and which
    // leave it running.
    f.store->startDeviceSignIn();
    f.settle();
    std::optional<bool> result;
    f.store->saveManualToken(" \n ", [&](bool ok) { result = ok; });
    // No settle comes before this check: a blank token is turned down within the call itself.
    EXPECT_EQ(result, false);
    EXPECT_EQ(f.store->lastError(), "Please paste a valid Tindralux token.");
    EXPECT_TRUE(f.store->isSigningIn());  // the running sign-in goes on

    f.gateway.reply("GET", "/v1/me", {200, "{}"});
    // A usable token is trimmed and takes the place of the device sign-in, so both the running
    // flag and the pending code must be gone afterwards.
    f.store->saveManualToken("  pasted-token \t", [&](bool ok) { result = ok; });
    f.settle();
    EXPECT_EQ(result, true);
    EXPECT_EQ(f.manager->savedToken(), "pasted-token");
    EXPECT_FALSE(f.store->isSigningIn() || f.store->pendingDeviceSignIn());
    EXPECT_EQ(f.gateway.last().header("Authorization"), "Bearer pasted-token");
}

// The gateway answers each poll with slow_down, which lengthens the next wait. The test finds the
// exact second of each poll by stepping the clock.
TEST(ZarnCreditsAccountStore, DevicePollingRhythm) {
    struct Case {
        int interval;
        std::vector<int> gaps;  // seconds between the start and each poll, then between polls
    };
    // Each slow_down adds 3 seconds up to a ceiling of 20: from 16 the waits are 16, 19, 20, 20.
    // An interval of 1 is raised to 3 and then grows to 6, 9 and so on. An interval of 30 is
    // respected for the first wait, after which the ceiling applies.
    for (const Case& c : {Case{16, {16, 19, 20, 20}}, Case{1, {3, 6, 9, 12, 15, 18, 20}}, Case{30, {30, 20}}}) {
        SCOPED_TRACE(c.interval);
        StoreFixture f;
        // The lifetime of 3600 seconds is far above the longest run here, 83 seconds, so expiry
        // cannot cut the sequence short.
        f.gateway.reply("POST", "/v1/device/code",
                        {200, R"({"device_code":"dc","user_code":"U","verification_uri":"https://v.example",
                                  "verification_uri_complete":"https://v.example/U","expires_in":3600,"interval":)" +
                                  std::to_string(c.interval) + "}"});
        f.gateway.reply("POST", "/v1/device/token", {400, R"({"error":"slow_down"})"});
        f.store->startDeviceSignIn();
        f.settle();
        std::size_t polls = 0;
        for (const int gap : c.gaps) {
            // Stops one second short of the expected poll to show that it does not come early; the
            // next second must then bring exactly one.
            f.executor->advance(std::chrono::seconds(gap - 1));
            EXPECT_EQ(f.requests("/v1/device/token"), polls);
            f.executor->advance(1s);
            EXPECT_EQ(f.requests("/v1/device/token"), ++polls);
        }
        EXPECT_TRUE(f.store->isSigningIn());
        EXPECT_EQ(f.store->lastError(), std::nullopt);
    }
}

TEST(ZarnCreditsAccountStore, DeviceSignInOutcomes) {
    // The interval of 1 and the lifetime of 30 lie below the minimums, so these sign-ins poll
    // every 3 seconds and last 60.
    const std::string start = R"({"device_code":"dc","user_code":"U-7","verification_uri":"https://v.example",
        "verification_uri_complete":"http://evil.example/U-7","expires_in":30,"interval":1})";
    {
        // A short lifetime still gives a minute; the poll at the deadline is the last.
        StoreFixture f;
        f.gateway.reply("POST", "/v1/device/code", {200, start});
        f.gateway.reply("POST", "/v1/device/token", {400, R"({"error":"authorization_pending"})"});
        f.store->startDeviceSignIn();
        f.settle();
        EXPECT_EQ(f.store->pendingDeviceSignIn()->userCode, "U-7");
        // The complete page is plain http to a remote host: the plain https page opens instead.
        EXPECT_EQ(f.openedPages(), std::vector<std::string>{"https://v.example"});
        // At 59 seconds the sign-in is still alive with 19 polls made, the last of them at 57
        // seconds.
        f.executor->advance(59s);
        EXPECT_TRUE(f.store->isSigningIn());
        f.executor->advance(1s);
        // Polls at 3, 6 and so on up to 60 seconds make 20, which includes the one that falls on
        // the deadline.
        EXPECT_EQ(f.requests("/v1/device/token"), 20u);
        EXPECT_EQ(f.store->lastError(), "Device approval code expired.");
        EXPECT_FALSE(f.store->isSigningIn() || f.store->pendingDeviceSignIn() || f.store->hasActiveSignInTask());
    }
    struct Case {
        std::string reply;
        std::optional<std::string> error;
    };
    for (const Case& c : {Case{R"({"error":"access_denied"})", "Device connection was denied."},
                          Case{R"({"error":"expired_token"})", "Device approval code expired."},
                          Case{R"({"error":"bogus"})", "HTTP 400: {\"error\":\"bogus\"}"},
                          Case{R"({"access_token":"device-token"})", std::nullopt}}) {
        StoreFixture f;
        f.gateway.reply("POST", "/v1/device/code", {200, start});
        f.gateway.reply("POST", "/v1/device/token", {400, c.reply});
        // Replaces the 400 reply just set: the token has to come with a successful status, while
        // the error words come with 400.
        if (!c.error) f.gateway.reply("POST", "/v1/device/token", {200, c.reply});
        // An approved sign-in is followed by a refresh; the 42 from this reply shows that it ran.
        f.gateway.reply("GET", "/v1/me", {200, R"({"available_micros": 42})"});
        f.store->startDeviceSignIn();
        f.settle();
        // Three seconds is the shortest wait, so exactly the first poll decides each case.
        f.executor->advance(3s);
        EXPECT_EQ(f.store->lastError(), c.error);
        EXPECT_FALSE(f.store->isSigningIn() || f.store->pendingDeviceSignIn());
        EXPECT_EQ(f.store->isSignedIn(), !c.error);
        if (!c.error) {
            EXPECT_EQ(f.store->profile()->availableMicros, 42);
        }
    }
    {
        // Cancelling ends the sleep: no poll, no error, nothing left.
        StoreFixture f;
        f.gateway.reply("POST", "/v1/device/code", {200, start});
        f.store->startDeviceSignIn();
        f.settle();
        f.store->cancelPendingSignIn();
        // 120 seconds is past both the first poll at 3 and the deadline at 60, so a timer that
        // survived the cancellation would show up as a request or an expiry message.
        f.executor->advance(120s);
        EXPECT_EQ(f.requests("/v1/device/token"), 0u);
        EXPECT_EQ(f.store->lastError(), std::nullopt);
        EXPECT_FALSE(f.store->isSigningIn() || f.store->pendingDeviceSignIn() || f.store->hasActiveSignInTask());
    }
}


// Runs threaded because this test thread has to pump the store and play the browser at the same
// time.
TEST(ZarnCreditsAccountStore, BrowserSignIn) {
    StoreFixture f(true);
    f.gateway.reply("POST", "/v1/connect/token", {200, R"({"access_token":"browser-token"})"});
    f.gateway.reply("GET", "/v1/me", {200, R"({"available_micros": 5})"});
    f.store->startOneClickSignIn();
    EXPECT_TRUE(f.store->isSigningIn());
    // The page address contains the local callback port, so the test can go on only once it has
    // been published.
    ASSERT_TRUE(f.pumpUntil([&] { return f.store->pendingConnectURL().has_value(); }));
    const std::string url = *f.store->pendingConnectURL();
    EXPECT_EQ(f.openedPages(), std::vector<std::string>{url});
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(url.rfind(std::string(ZarnCreditsAccountManager::defaultPortalURL) + "/baglan?", 0), 0u);

    const int browser = connectTo(callbackPort(url));
    // Imitates the redirect a browser follows after approval. The state is copied from the opened
    // page so that the callback belongs to this sign-in; the code is then exchanged for the token
    // at /v1/connect/token.
    const std::string request = "GET /?code=c&state=" + queryOf(url).at("state") + " HTTP/1.1\r\n\r\n";
    ::send(browser, request.data(), request.size(), MSG_NOSIGNAL);
    // The socket stays open until the sign-in has ended, so the callback's answer still has a peer
    // to go to.
    ASSERT_TRUE(f.pumpUntil([&] { return !f.store->isSigningIn(); }));
    ::close(browser);
    EXPECT_TRUE(f.store->isSignedIn());
    EXPECT_EQ(f.store->profile()->availableMicros, 5);
    EXPECT_FALSE(f.store->pendingConnectURL() || f.store->hasActiveSignInTask() || f.store->lastError());
}

TEST(ZarnCreditsAccountStore, ACancelledSignInLeavesTheNextOneAlone) {
    StoreFixture f(true);
    f.gateway.reply("POST", "/v1/device/code", {200, R"({"device_code":"dc","user_code":"U","verification_uri":
        "https://v.example","verification_uri_complete":"https://v.example/U","expires_in":600,"interval":5})"});
    f.store->startOneClickSignIn();
    ASSERT_TRUE(f.pumpUntil([&] { return f.store->pendingConnectURL().has_value(); }));
    // The port is read now because the address is cleared as soon as the other sign-in starts.
    const std::uint16_t port = callbackPort(*f.store->pendingConnectURL());

    // The device sign-in replaces the browser one, whose wait ends at once.
    f.store->startDeviceSignIn();
    // Cleared within the call, before the executor runs again, so no outdated link is left on
    // show.
    EXPECT_EQ(f.store->pendingConnectURL(), std::nullopt);
    // Waits for two independent things: the device code has arrived, and the old callback port
    // refuses connections, which means that its listener is closed.
    ASSERT_TRUE(f.pumpUntil([&] { return f.store->pendingDeviceSignIn().has_value() && connectTo(port) < 0; }));
    // Let the browser task's late ending arrive: it must clear nothing of the device sign-in.
    for (int pass = 0; pass < 20; ++pass) {
        // Twenty passes of 5 milliseconds give the old task time to report. The manual clock
        // stands still, so no device poll falls due meanwhile.
        f.executor->runPending();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(f.store->isSigningIn());
    EXPECT_TRUE(f.store->pendingDeviceSignIn().has_value());
    EXPECT_TRUE(f.store->hasActiveSignInTask());
    EXPECT_EQ(f.store->lastError(), std::nullopt);

    f.store->cancelPendingSignIn();
    EXPECT_FALSE(f.store->isSigningIn() || f.store->pendingDeviceSignIn() || f.store->lastError());
}

// The local state goes whatever the gateway answers. Unlike a refused token during a refresh,
// signing out also drops the provider list and the saved token, and shows no error.
TEST(ZarnCreditsAccountStore, SignOutClearsEvenWhenTheGatewayFails) {
    StoreFixture f;
    f.signedIn();
    f.gateway.reply("POST", "/v1/logout", {500, "broken"});
    bool done = false;
    f.store->signOut([&] { done = true; });
    f.settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(f.store->isSignedIn() || f.store->profile() || f.store->lastError());
    EXPECT_TRUE(f.store->activeAIProviders().empty());
    EXPECT_EQ(f.manager->savedToken(), std::nullopt);
    // The logout was attempted once and its failure did not lead to a retry.
    EXPECT_EQ(f.requests("/v1/logout"), 1u);
}

TEST(ZarnCreditsAccountStore, BudgetOperations) {
    StoreFixture f;
    f.signedIn(R"({"available_micros": 5, "current_app_budget": {"app": "Sorvik"}})");
    f.gateway.reply("PUT", "/v1/app-budgets", {200, "{}"});
    std::optional<bool> result;
    // Without a name the budget goes to the current application, here "Sorvik" from the profile's
    // current budget.
    f.store->saveAppBudget(std::nullopt, 50, std::nullopt, std::nullopt, [&](bool ok) { result = ok; });
    // The flag is set before the call returns, so a second operation started right away already
    // sees it.
    EXPECT_TRUE(f.store->isSavingBudget());
    f.settle();
    EXPECT_EQ(result, true);
    EXPECT_FALSE(f.store->isSavingBudget());
    EXPECT_NE(f.gateway.received().back().target, "/v1/app-budgets");  // a refresh followed
    // The refresh after the save adds two requests, profile and providers, which puts the PUT
    // third from the end.
    EXPECT_NE(f.gateway.received()[f.gateway.requestCount() - 3].body.find("\"app\":\"Sorvik\""), std::string::npos);

    f.gateway.reply("DELETE", "/v1/app-budgets/Other App", {500, "no"});
    // The name is trimmed before it goes into the path; a failed delete reports false and leaves
    // the gateway's answer in lastError.
    f.store->deleteAppBudget("  Other App ", [&](bool ok) { result = ok; });
    f.settle();
    EXPECT_EQ(result, false);
    EXPECT_EQ(f.store->lastError(), "HTTP 500: no");

    f.store->setSavingBudget(true);  // the cap editor's own save is running
    f.store->deleteAppBudget(std::nullopt, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    // Turning the delete down because a save is running reports only through the callback; the
    // earlier message stays as it was.
    EXPECT_EQ(f.store->lastError(), "HTTP 500: no");
}

// Without a profile the default portal is used, otherwise the one the profile names. The remote
// http portal opens nothing at all, not even the default page, whereas http on the loopback
// address is accepted.
TEST(ZarnCreditsAccountStore, PortalPages) {
    StoreFixture f;
    f.store->openBudgetsPage(ZarnLanguage::tr);
    f.store->openTopUpPage(ZarnLanguage::en);
    f.signedIn(R"({"available_micros": 5, "portal_url": "http://evil.example"})");
    f.store->openTopUpPage(ZarnLanguage::en);  // never a plain-text remote page
    f.signedIn(R"({"available_micros": 5, "portal_url": "http://127.0.0.1:9/"})");
    f.store->openTopUpPage(ZarnLanguage::tr);
    EXPECT_EQ(f.openedPages(), (std::vector<std::string>{"https://account.tindralux.com/kullanim",
                                                         "https://account.tindralux.com/en/credits",
                                                         "http://127.0.0.1:9/kredi"}));
    // The channel override applies to the whole process, so it is removed again below before the
    // test ends.
    ZarnDistributionChannel::setRuntimeOverride(ZarnDistributionChannel::appStore);
    EXPECT_FALSE(f.store->allowsExternalPortalLinks());
    f.store->openBudgetsPage(ZarnLanguage::en);
    f.store->openTopUpPage(ZarnLanguage::en);
    ZarnDistributionChannel::setRuntimeOverride(std::nullopt);
    // Still the three pages from before: on this channel both calls return without opening
    // anything.
    EXPECT_EQ(f.openedPages().size(), 3u);
}
