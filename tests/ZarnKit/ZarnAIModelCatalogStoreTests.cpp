/*
 * Checks how a ZarnAIModelCatalogStore moves from the packaged catalog to the cached one and then
 * to the downloaded one. The fixture sets up all three sources: a temporary main bundle, a cache
 * folder holding "cached-1" and a local HTTP server answering with "remote-1". A refresh delivers
 * its steps through an executor that runs work when the test pumps it, so the tests can observe
 * published values in order. The fixture must be created before the store and outlive it, since
 * the store shares its registry and executor.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnAICatalogTestData.hpp"
#include "ZarnAITestServer.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogStore.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the executor's work until `done` holds (or five seconds pass).
bool runUntil(ZarnManualExecutor& executor, const std::function<bool()>& done) {
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running any work.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        executor.runPending();
        // The pause lets background work get on and queue its next step for the following round.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Without a catalogURL the registry points at the fixture's own server; serverDelay holds back the
// server's answer so that a test can act while a sync is under way.
struct StoreFixture {
    StoreFixture(std::optional<std::string> catalogURL, std::chrono::milliseconds serverDelay = {}) {
        const auto bundle = sorvik::test::makeTemporaryDirectory("bundle");
        fs::create_directories(bundle / "Resources");
        fs::copy_file(sorvik::test::sourceDirectory() / "resources/ai-models-default.json",
                      bundle / "Resources/ai-models-default.json");
        ZarnBundle::setMainOverride(bundle);
        server.get("/models.json", [serverDelay](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(serverDelay);
            response.set_content(
                sorvik::test::catalogDocumentJSON({sorvik::test::catalogModelJSON("remote-model")}, nullptr, "remote-1")
                    .dump(),
                "application/json");
        });
        server.start();
        cache = sorvik::test::makeTemporaryDirectory("ai-cache") / "AI";
        fs::create_directories(cache);
        // No sync-meta.json is written beside this document, so there is no earlier check on
        // record and an unforced refresh still downloads.
        sorvik::test::writeFile(
            cache / "models.json",
            sorvik::test::catalogDocumentJSON({sorvik::test::catalogModelJSON("cached-model")}, nullptr, "cached-1")
                .dump());
        registry = std::make_shared<ZarnAIModelRegistry>(cache, catalogURL ? *catalogURL : server.baseURL() + "/models.json");
    }
    // The override would otherwise still point at this fixture's temporary bundle when the next
    // test runs.
    ~StoreFixture() { ZarnBundle::setMainOverride({}); }

    sorvik::test::ZarnAITestServer server;
    fs::path cache;
    std::shared_ptr<ZarnAIModelRegistry> registry;
    std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();
};

} // namespace

TEST(ZarnAIModelCatalogStore, StartsWithThePackagedCatalogEvenWhenACacheExists) {
    StoreFixture fixture(std::nullopt);
    ZarnAIModelCatalogStore store(fixture.registry, fixture.executor);
    EXPECT_EQ(store.document().catalogVersion, "2026.12.1");
    // Before a refresh the meta names the default address, not the one given to the registry, and
    // leaves the catalog version unset although the document has one.
    EXPECT_EQ(store.meta(), (ZarnAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt,
                                               std::string(ZarnAIModelRegistry::defaultCatalogURL), std::nullopt,
                                               ZarnAICatalogOrigin::bundled}));
    EXPECT_TRUE(store.discoveredLocalModels().empty());
    EXPECT_FALSE(store.isSyncing());
    EXPECT_EQ(fixture.server.requestCount(), 0u);
}

TEST(ZarnAIModelCatalogStore, ARefreshPublishesTheCachedThenTheSyncedCatalog) {
    StoreFixture fixture(std::nullopt);
    ZarnAIModelCatalogStore store(fixture.registry, fixture.executor);
    std::vector<std::string> versions;
    std::vector<bool> syncing;
    store.documentChanged.connect([&](const ZarnAIModelCatalogDocument& document) {
        versions.push_back(document.catalogVersion);
    });
    store.isSyncingChanged.connect([&](bool value) { syncing.push_back(value); });
    bool completed = false;
    store.refresh(false, false, [&] { completed = true; });
    // The flag is up as soon as refresh returns, before the executor has run anything.
    EXPECT_TRUE(store.isSyncing());
    ASSERT_TRUE(runUntil(*fixture.executor, [&] { return completed; }));
    // The packaged catalog is missing from the list because it was in place before the signal was
    // connected.
    EXPECT_EQ(versions, (std::vector<std::string>{"cached-1", "remote-1"}));
    EXPECT_EQ(syncing, (std::vector<bool>{true, false}));
    EXPECT_EQ(store.meta().origin, ZarnAICatalogOrigin::remote);
    EXPECT_FALSE(store.isSyncing());
}

// Without an executor of its own (as the process's store) each refresh comes back on the main
// executor that is current when it starts, also after that one was replaced.
TEST(ZarnAIModelCatalogStore, WithoutAnExecutorARefreshFollowsTheCurrentMainExecutor) {
    StoreFixture fixture(std::nullopt);
    ZarnAIModelCatalogStore store(fixture.registry, nullptr);
    for (int round = 0; round < 2; ++round) {
        // A new main executor replaces the last one in each round. If the store held on to the one
        // from round 0, the callback of round 1 would not arrive and runUntil would time out.
        const sorvik::test::ScopedManualMainExecutor main;
        bool completed = false;
        store.refresh(false, false, [&] { completed = true; });
        EXPECT_TRUE(runUntil(*main.executor, [&] { return completed; })) << "round " << round;
    }
    EXPECT_EQ(store.document().catalogVersion, "remote-1");
}

TEST(ZarnAIModelCatalogStore, WithoutANetworkTheCachedCatalogStaysAndTheRefreshEnds) {
    // Nothing is expected to listen on this loopback port, so the download fails at the
    // connection.
    StoreFixture fixture(std::string("http://127.0.0.1:1/models.json"));
    ZarnAIModelCatalogStore store(fixture.registry, fixture.executor);
    // The list is filled beforehand so that a refresh that cleared it would show.
    store.setDiscoveredLocalModels({{"ollama/x", "ollama", "x", "x (Ollama)", std::nullopt, std::nullopt}});
    bool completed = false;
    store.refresh(true, false, [&] { completed = true; });
    ASSERT_TRUE(runUntil(*fixture.executor, [&] { return completed; }));
    EXPECT_EQ(store.document().catalogVersion, "cached-1");
    EXPECT_EQ(store.meta().origin, ZarnAICatalogOrigin::localCache);
    // The failed attempt is not recorded as a check, so the next sync remains due.
    EXPECT_FALSE(store.meta().lastCheckedAt);
    EXPECT_EQ(store.discoveredLocalModels().size(), 1u) << "a refresh without discovery keeps the list";
}

TEST(ZarnAIModelCatalogStore, ARefreshAskedForWhileOneRunsIsDropped) {
    StoreFixture fixture(std::nullopt, std::chrono::milliseconds(300));
    ZarnAIModelCatalogStore store(fixture.registry, fixture.executor);
    int completions = 0;
    store.refresh(false, false, [&] { ++completions; });
    // The second call loses its callback as well as its download: completions stops at 1 and the
    // server sees one request.
    store.refresh(true, true, [&] { ++completions; });
    ASSERT_TRUE(runUntil(*fixture.executor, [&] { return completions == 1 && !store.isSyncing(); }));
    EXPECT_EQ(fixture.server.requestCount(), 1u);

    // Once the first refresh has ended the store accepts another, and the forced one goes to the
    // server although a check was made a moment ago.
    store.refresh(true, false, [&] { ++completions; });
    ASSERT_TRUE(runUntil(*fixture.executor, [&] { return completions == 2; }));
    EXPECT_EQ(fixture.server.requestCount(), 2u);
}

TEST(ZarnAIModelCatalogStore, AStoreGoneMidRefreshDropsTheRemainingSteps) {
    StoreFixture fixture(std::nullopt, std::chrono::milliseconds(200));
    // Declared outside the block because the callback refers to it and may be held longer than the
    // store.
    bool completed = false;
    {
        ZarnAIModelCatalogStore store(fixture.registry, fixture.executor);
        store.refresh(false, false, [&] { completed = true; });
    }
    // Steps still queued for the destroyed store must neither touch it nor call the completion.
    fixture.executor->runPending();
    EXPECT_FALSE(completed);
}
