/*
 * Pins down where ZarnAIModelRegistry takes its catalog from, when it downloads a new one and what
 * it leaves on disk. A typical case writes models.json and perhaps sync-meta.json into a temporary
 * cache folder, runs a sync against a local HTTP server, then compares the result with the files,
 * the registry's memory and the recorded requests. Later cases cover how the catalog address is
 * chosen and how models offered by local Ollama and LM Studio servers are matched with the
 * catalog. The bundle override, the environment variable and the user defaults are shared by the
 * whole process, so the cases that set them also clear them.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnAICatalogTestData.hpp"
#include "ZarnAITestServer.hpp"
#include "ZarnKit/Cloud/ZarnAIModelRegistry.hpp"

using nlohmann::json;
using sorvik::test::catalogDocumentJSON;
using sorvik::test::catalogModelJSON;
using sorvik::test::catalogProviderJSON;
using sorvik::test::readFile;
using sorvik::test::writeFile;
namespace fs = std::filesystem;

namespace {

// A null models argument stands for a list with one model, whereas an empty array is passed on as
// it is, which is how the cases build a catalog without models. The default time to live of 21600
// s is six hours, so a check 30000 s old is overdue.
std::string catalogText(const std::string& version, json models = nullptr, long long ttl = 21600) {
    if (models.is_null()) models = json::array({catalogModelJSON("gpt-4o-mini")});
    return catalogDocumentJSON(std::move(models), nullptr, version, ttl).dump(2);
}

// A negative argument gives a time in the future: secondsAgo(-30) lies 30 s ahead.
std::string secondsAgo(long long seconds) {
    return ZarnISO8601::format(std::chrono::system_clock::now() - std::chrono::seconds(seconds));
}

// The catalog server: answers GET /models.json with what the case sets.
struct CatalogServer {
    CatalogServer() {
        server.get("/models.json", [this](const httplib::Request&, httplib::Response& response) {
            // The handler runs on a server thread while the test may call answer(), so status,
            // body and ETag are read and replaced under one lock and a response cannot mix two
            // settings.
            std::lock_guard lock(mutex);
            response.status = status;
            if (!etag.empty()) response.set_header("ETag", etag);
            // A 304 response carries no body; the client is expected to go on with the copy it
            // has.
            if (status != 304) response.set_content(body, "application/json");
        });
        server.start();
    }
    void answer(int newStatus, std::string newBody, std::string newETag = {}) {
        std::lock_guard lock(mutex);
        status = newStatus;
        body = std::move(newBody);
        etag = std::move(newETag);
    }
    std::string url() const { return server.baseURL() + "/models.json"; }

    sorvik::test::ZarnAITestServer server;
    std::mutex mutex;
    int status = 200;
    std::string body = catalogText("remote-1");
    std::string etag;
};

// A bundle whose resources hold the packaged catalog, as the build lays it out.
class BundleWithPackagedCatalog {
public:
    BundleWithPackagedCatalog() {
        const auto folder = sorvik::test::makeTemporaryDirectory("bundle");
        fs::create_directories(folder / "Resources");
        fs::copy_file(sorvik::test::sourceDirectory() / "resources/ai-models-default.json",
                      folder / "Resources/ai-models-default.json");
        ZarnBundle::setMainOverride(folder);
    }
    // Clears the process-wide override so that later tests do not look into this folder.
    ~BundleWithPackagedCatalog() { ZarnBundle::setMainOverride({}); }
};

struct CacheFolder {
    // The "AI" folder itself is not created here but by write(), so a test can tell whether the
    // registry made it.
    fs::path path = sorvik::test::makeTemporaryDirectory("ai-cache") / "AI";
    // Without meta no sync-meta.json is written, which to the registry means a document that has
    // no recorded check.
    void write(const std::string& models, const std::optional<json>& meta = std::nullopt) {
        fs::create_directories(path);
        writeFile(path / "models.json", models);
        if (meta) writeFile(path / "sync-meta.json", meta->dump());
    }
};

// Absent values leave their keys out instead of writing null. The version is fixed at "cached-1"
// to go with the document most cases put in the cache.
json metaJSON(const std::string& url, std::optional<std::string> checked, std::optional<std::string> etag = {}) {
    json meta = {{"sourceUrl", url}, {"origin", "remote"}, {"catalogVersion", "cached-1"}};
    if (checked) meta["lastCheckedAt"] = *checked;
    if (etag) meta["etag"] = *etag;
    return meta;
}

} // namespace

TEST(ZarnAIModelRegistry, WithoutACacheUsesThePackagedCatalogAndWritesNothing) {
    BundleWithPackagedCatalog bundle;
    CacheFolder cache;
    ZarnAIModelRegistry registry(cache.path, std::string("https://catalog.example/models.json"));
    const auto current = registry.loadCurrent();
    EXPECT_EQ(current.meta, (ZarnAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt,
                                                 "https://catalog.example/models.json", "2026.12.1",
                                                 ZarnAICatalogOrigin::bundled}));
    EXPECT_FALSE(current.document.models.empty());
    // Loading falls back to the bundle without even creating the cache folder.
    EXPECT_FALSE(fs::exists(cache.path));
}

TEST(ZarnAIModelRegistry, WithoutThePackagedCatalogFallsBackToAnEmptyDocument) {
    // This bundle has no Resources folder, so there is no packaged file to find.
    ZarnBundle::setMainOverride(sorvik::test::makeTemporaryDirectory("bare-bundle"));
    const auto first = ZarnAIModelRegistry::loadBundledFallback();
    ZarnBundle::setMainOverride({});
    EXPECT_EQ(first.schemaVersion, 1);
    EXPECT_EQ(first.catalogVersion, "fallback");
    EXPECT_EQ(first.ttlSeconds, 21600);
    EXPECT_EQ(first.source, ZarnAIModelRegistry::defaultCatalogURL);
    EXPECT_TRUE(first.providers.empty() && first.models.empty());
    // The fallback document still carries a date that parses, even though it has no content.
    EXPECT_TRUE(ZarnISO8601::parse(first.updatedAt));

    // A packaged file that lacks a required key gives the empty document too.
    const auto broken = sorvik::test::makeTemporaryDirectory("broken") / "ai-models-default.json";
    auto document = json::parse(catalogText("x"));
    document.erase("source");
    writeFile(broken, document.dump());
    EXPECT_EQ(ZarnAIModelRegistry::loadBundledFallback(broken).catalogVersion, "fallback");
}

TEST(ZarnAIModelRegistry, ACacheWithoutModelsOrWithAnUnsafeProviderIsNotUsed) {
    BundleWithPackagedCatalog bundle;
    // One document has no models, one has a cloud provider on plain http and one does not parse.
    // Each has to be turned down as a whole.
    const std::vector<std::string> unusable = {
        catalogText("empty", json::array()),
        catalogDocumentJSON({catalogModelJSON("m")}, {catalogProviderJSON("p", "cloud", "http://api.example.com")})
            .dump(),
        "{ not json",
    };
    for (const auto& models : unusable) {
        CacheFolder cache;
        // The meta claims a check five seconds ago, so a registry that took over the meta without
        // its document would be noticed.
        cache.write(models, metaJSON("https://x.example", secondsAgo(5)));
        ZarnAIModelRegistry registry(cache.path);
        const auto current = registry.loadCurrent();
        EXPECT_EQ(current.meta.origin, ZarnAICatalogOrigin::bundled);
        EXPECT_EQ(current.meta.catalogVersion, "2026.12.1");
        // The rejected cache's check time must not carry over to the packaged catalog, or that
        // catalog would look freshly checked and put off the next sync.
        EXPECT_FALSE(current.meta.lastCheckedAt);
        // The unusable file is left on disk byte for byte; loading does not repair or delete it.
        EXPECT_EQ(readFile(cache.path / "models.json"), models);
    }
}

TEST(ZarnAIModelRegistry, ProviderAddressesMustKeepKeysOffTheWire) {
    struct Case {
        std::string deployment, baseURL;
        bool acceptable;
    };
    for (const auto& [deployment, baseURL, acceptable] : std::vector<Case>{
             {"cloud", "https://api.example.com", true},
             {"cloud", "http://api.example.com", false},
             {"cloud", "http://127.0.0.1:8080", false},
             {"local", "http://127.0.0.1:11434", true},
             {"local", "http://localhost:1234", true},
             {"local", "http://192.168.1.5:11434", false},
             {"cloud", "", false},
         }) {
        auto document = ZarnAIModelCatalogDocument::decode(
            catalogDocumentJSON({catalogModelJSON("m")}, {catalogProviderJSON("p", deployment, baseURL)}).dump());
        EXPECT_EQ(ZarnAIModelRegistry::isAcceptable(document), acceptable) << deployment << " " << baseURL;
    }
}

TEST(ZarnAIModelRegistry, TheTimeToLiveHasAFloorAndCountsFromTheLastCheck) {
    struct Case {
        long long ttl;
        std::string checked;
        bool downloads;
    };
    // With a TTL of 60 s, a check 120 s old is past the TTL but below the floor, so no request
    // goes out; at 301 s one does. With 3600 s the TTL itself decides: 1800 s is still fresh, 3601
    // s is due. The last two rows hold times that do not count as a check, one because it has
    // milliseconds and one because it is no date, so both download at once.
    for (const auto& [ttl, checked, downloads] : std::vector<Case>{
             {60, secondsAgo(120), false},    // the 300 s floor applies
             {60, secondsAgo(301), true},
             {3600, secondsAgo(1800), false},
             {3600, secondsAgo(3601), true},
             {60, secondsAgo(-30), false},     // a little ahead: clock skew
             {60, secondsAgo(-86400), true},   // far ahead: a broken clock, not a check
             {3600, ZarnISO8601::formatWithMilliseconds(std::chrono::system_clock::now()), true},
             {3600, "yesterday", true},
         }) {
        // A new server per row starts the request count at zero.
        CatalogServer server;
        CacheFolder cache;
        cache.write(catalogText("cached-1", nullptr, ttl), metaJSON(server.url(), checked));
        ZarnAIModelRegistry registry(cache.path, server.url());
        const auto result = registry.syncIfNeeded(false);
        EXPECT_EQ(server.server.requestCount(), downloads ? 1u : 0u) << ttl << " " << checked;
        // The server answers with an acceptable catalog by default, so each download also counts
        // as an update.
        EXPECT_EQ(result.updated, downloads);
    }
}

TEST(ZarnAIModelRegistry, ACachedDocumentWithoutMetaIsUsedAndSyncsAtOnce) {
    CatalogServer server;
    CacheFolder cache;
    cache.write(catalogText("cached-1"));
    ZarnAIModelRegistry registry(cache.path, server.url());
    // With no meta on disk the registry builds one: the version comes from the cached document,
    // the address from its own setting, and the origin is localCache instead of remote.
    EXPECT_EQ(registry.loadCurrent().meta, (ZarnAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, server.url(),
                                                                "cached-1", ZarnAICatalogOrigin::localCache}));
    EXPECT_TRUE(registry.syncIfNeeded(false).updated);
}

TEST(ZarnAIModelRegistry, AcceptedDownloadsReplaceCacheAndMemoryWithTheExactBytes) {
    CatalogServer server;
    const std::string published = catalogText("remote-2");
    server.answer(200, published, "\"abc\"");
    CacheFolder cache;
    // 30000 s is beyond the 21600 s TTL, so the sync goes out unforced, and the stored ETag should
    // travel with it.
    cache.write(catalogText("cached-1"), metaJSON(server.url(), secondsAgo(30000), "\"old\""));
    ZarnAIModelRegistry registry(cache.path, server.url());

    // The one second of slack allows for a timestamp that drops fractions: a check at 12:00:00.7
    // may be stored as 12:00:00, which would lie before an exact start time.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    const auto result = registry.syncIfNeeded(false);
    ASSERT_TRUE(result.updated);
    EXPECT_EQ(result.document.catalogVersion, "remote-2");
    EXPECT_EQ(result.meta.etag, "\"abc\"");
    EXPECT_EQ(result.meta.origin, ZarnAICatalogOrigin::remote);
    EXPECT_EQ(result.meta.catalogVersion, "remote-2");
    // An accepted download is also a check, so both times are set to the same moment.
    EXPECT_EQ(result.meta.lastSyncedAt, result.meta.lastCheckedAt);
    EXPECT_GE(*ZarnISO8601::parse(*result.meta.lastCheckedAt), before);
    // The file must hold the response as received. Parsing and writing it out again could change
    // spacing or lose keys the decoder does not know.
    EXPECT_EQ(readFile(cache.path / "models.json"), published);
    EXPECT_EQ(readFile(cache.path / "sync-meta.json"), ZarnJSON::pretty(result.meta.toJSON()));
    // Memory is replaced along with the disk, so a later loadCurrent sees the new document without
    // a new registry.
    EXPECT_EQ(registry.loadCurrent().document, result.document);

    const auto requests = server.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("If-None-Match"), "\"old\"");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), "ZarnKit-AICatalog/1.0");

    // A later download without an ETag keeps the stored one.
    server.answer(200, catalogText("remote-3"));
    // The check was renewed just now, so without forcing this sync would stay off the network.
    const auto again = registry.syncIfNeeded(true);
    EXPECT_TRUE(again.updated);
    EXPECT_EQ(again.meta.etag, "\"abc\"");
    EXPECT_FALSE(server.server.requests()[1].hasHeader("If-None-Match")) << "a forced sync asks for the whole document";
}

TEST(ZarnAIModelRegistry, ANotModifiedAnswerOnlyRenewsTheCheck) {
    CatalogServer server;
    server.answer(304, "");
    CacheFolder cache;
    const std::string cached = catalogText("cached-1");
    // The stored meta names another address than the registry uses, to show that the renewed meta
    // takes on the current one while keeping its ETag.
    cache.write(cached, metaJSON("https://old.example/models.json", secondsAgo(30000), "\"v1\""));
    ZarnAIModelRegistry registry(cache.path, server.url());

    const auto result = registry.syncIfNeeded(false);
    EXPECT_FALSE(result.updated);
    EXPECT_EQ(result.document.catalogVersion, "cached-1");
    EXPECT_EQ(result.meta.sourceUrl, server.url());
    EXPECT_EQ(result.meta.etag, "\"v1\"");
    ASSERT_TRUE(result.meta.lastCheckedAt);
    EXPECT_NE(*result.meta.lastCheckedAt, metaJSON("", secondsAgo(30000))["lastCheckedAt"]);
    // The catalog file stays as it was; the renewed check goes to sync-meta.json and to memory,
    // which must agree.
    EXPECT_EQ(readFile(cache.path / "models.json"), cached);
    EXPECT_EQ(ZarnAIModelSyncMeta::decode(readFile(cache.path / "sync-meta.json")), result.meta);
    EXPECT_EQ(registry.loadCurrent().meta, result.meta);
    EXPECT_EQ(server.server.requests()[0].header("If-None-Match"), "\"v1\"");

    // The renewed check keeps the next sync off the network.
    registry.syncIfNeeded(false);
    EXPECT_EQ(server.server.requestCount(), 1u);
}

TEST(ZarnAIModelRegistry, RejectedDownloadsLeaveCacheMemoryAndResultAsTheyWere) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    // The rows fail at different stages: content rules, required keys, size and status. The
    // oversized body is one byte over the limit, and the 500 response carries a catalog that would
    // otherwise be accepted, so the status alone must reject it.
    const std::vector<Case> cases = {
        {"an empty model list", 200, catalogText("remote-empty", json::array())},
        {"a provider over plain http", 200,
         catalogDocumentJSON({catalogModelJSON("m")}, {catalogProviderJSON("p", "cloud", "http://api.example.com")})
             .dump()},
        {"a malformed entry", 200, "{\"schemaVersion\":1}"},
        {"a body past 16 MiB", 200, std::string(ZarnAIModelRegistry::maxCatalogBytes + 1, ' ')},
        {"a server error", 500, catalogText("remote-2")},
    };
    for (const auto& [what, status, body] : cases) {
        CatalogServer server;
        // The rejected answer brings its own ETag. Were it stored beside the old document, the
        // server could answer the next sync with 304 and the registry would keep the old catalog
        // as if it were current.
        server.answer(status, body, "\"new\"");
        CacheFolder cache;
        const std::string cached = catalogText("cached-1");
        const json meta = metaJSON(server.url(), secondsAgo(30000), "\"v1\"");
        cache.write(cached, meta);
        ZarnAIModelRegistry registry(cache.path, server.url());
        // Loaded before the sync so that the result and the registry's memory can both be compared
        // with the state it started from.
        const auto before = registry.loadCurrent();

        const auto result = registry.syncIfNeeded(false);
        EXPECT_FALSE(result.updated) << what;
        EXPECT_EQ(result.document, before.document) << what;
        EXPECT_EQ(result.meta, before.meta) << what;
        EXPECT_EQ(registry.loadCurrent().meta, before.meta) << what;
        EXPECT_EQ(readFile(cache.path / "models.json"), cached) << what;
        // The last check time stays old as well, so a failed attempt does not postpone the next
        // one by a full TTL.
        EXPECT_EQ(json::parse(readFile(cache.path / "sync-meta.json")), meta) << what;
    }
}

TEST(ZarnAIModelRegistry, DownloadsOnlyOverHttpsOrFromThisMachine) {
    CacheFolder cache;
    cache.write(catalogText("cached-1"));
    // The first has no scheme, the second is plain http to another host and the third uses a
    // scheme that is not accepted.
    for (const char* address : {"not an address", "http://catalog.example/models.json", "ftp://catalog.example/x"}) {
        ZarnAIModelRegistry registry(cache.path, std::string(address));
        const auto start = std::chrono::steady_clock::now();
        // The sync is forced, so it is the address and not a recent check that prevents the
        // download.
        EXPECT_FALSE(registry.syncIfNeeded(true).updated) << address;
        // The short limit shows that the address is turned down up front, without waiting for a
        // name lookup or a connection to time out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << address;
    }
}

TEST(ZarnAIModelRegistry, ResolvesTheCatalogAddressFromOverrideEnvironmentAndDefaults) {
    auto& defaults = ZarnUserDefaults::shared();
    struct Case {
        std::optional<std::string> override;
        const char* environment;
        std::optional<std::string> stored;
        std::string expected;
    };
    // The order is override, environment, stored default, built-in address, and the first one with
    // text left after trimming wins. In the first row the override trims to nothing, so the
    // environment value is used without its blanks and newline. An empty variable counts as unset,
    // as the third row shows. The last row comes back unchanged: resolving does not check the
    // address, syncing does.
    for (const auto& [override, environment, stored, expected] : std::vector<Case>{
             {" \n\t", " https://env.example/m.json \n", std::nullopt, "https://env.example/m.json"},
             {" https://o.example ", "https://env.example", "https://d.example", "https://o.example"},
             {std::nullopt, "", "  https://d.example/m.json\n", "https://d.example/m.json"},
             {std::nullopt, nullptr, "   ", std::string(ZarnAIModelRegistry::defaultCatalogURL)},
             {"not a url", nullptr, std::nullopt, "not a url"},
         }) {
        // Both sources are set or cleared for each row, because a value left by the row before
        // would otherwise take part in the next.
        if (environment) {
            ::setenv("TINDRALUX_AI_MODELS_URL", environment, 1);
        } else {
            ::unsetenv("TINDRALUX_AI_MODELS_URL");
        }
        if (stored) {
            defaults.set(ZarnAIModelRegistry::catalogURLDefaultsKey, *stored);
        } else {
            defaults.remove(ZarnAIModelRegistry::catalogURLDefaultsKey);
        }
        EXPECT_EQ(ZarnAIModelRegistry::resolvedCatalogURL(override), expected);
    }
    ::unsetenv("TINDRALUX_AI_MODELS_URL");
    // The defaults are shared by the process, so the key is removed for the tests that follow.
    defaults.remove(ZarnAIModelRegistry::catalogURLDefaultsKey);
}

TEST(ZarnAIModelRegistry, DiscoversLocalModelsAndMatchesThemWithTheCatalog) {
    sorvik::test::ZarnAITestServer ollama;
    // Of these four entries two can be used; the one with an empty name and the one without a name
    // are skipped, and the rest of the list is kept.
    ollama.get("/api/tags", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"models":[
            {"name":"llama3.2:latest","size":2019393189},
            {"name":"mystery:7b"},
            {"name":""},
            {"size":5}]})",
                             "application/json");
    });
    ollama.start();
    sorvik::test::ZarnAITestServer lmStudio;
    lmStudio.get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"object":"list","data":[{"id":"gemma-2-9b-it"},{"id":"phi-4"}]})", "application/json");
    });
    lmStudio.start();

    CacheFolder cache;
    // The catalog ids differ from the names the servers report, so the match has to come from the
    // aliases: "llama3.2:latest" leads to "ollama/llama3.2".
    json llama = catalogModelJSON("ollama/llama3.2", "ollama", "local");
    llama["displayName"] = "Llama 3.2 3B";
    llama["aliases"] = {"llama3.2:latest"};
    json gemma = catalogModelJSON("lmstudio/gemma-2-9b", "lmstudio", "local");
    gemma["displayName"] = "Gemma 2 9B";
    gemma["aliases"] = {"gemma-2-9b-it"};
    cache.write(catalogDocumentJSON({llama, gemma}).dump());
    ZarnAIModelRegistry registry(cache.path);

    // Both addresses end in a slash here, which must not end up doubled in the request path; the
    // path recorded for Ollama is checked below.
    const auto found = registry.discoverLocalModels(ollama.baseURL() + "/", lmStudio.baseURL() + "/v1/");
    const auto catalog = registry.loadCurrent().document;
    // Ollama's models come first, then LM Studio's, each in the order its server lists them. The
    // id joins provider and reported name. A matched model shows the catalog's display name, an
    // unmatched one its own name with the provider in brackets. A size appears just where the
    // reply gave one.
    const std::vector<ZarnAIDiscoveredLocalModel> expected = {
        {"ollama/llama3.2:latest", "ollama", "llama3.2:latest", "Llama 3.2 3B", 2019393189, catalog.models[0]},
        {"ollama/mystery:7b", "ollama", "mystery:7b", "mystery:7b (Ollama)", std::nullopt, std::nullopt},
        {"lmstudio/gemma-2-9b-it", "lmstudio", "gemma-2-9b-it", "Gemma 2 9B", std::nullopt, catalog.models[1]},
        {"lmstudio/phi-4", "lmstudio", "phi-4", "phi-4 (LM Studio)", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(ollama.requests().at(0).path, "/api/tags");
    // Discovery is not a catalog sync, so it leaves no check time behind.
    EXPECT_FALSE(fs::exists(cache.path / "sync-meta.json"));
}

TEST(ZarnAIModelRegistry, AServerThatDoesNotAnswerCostsAtMostTheDiscoveryTimeOut) {
    sorvik::test::ZarnAITestServer stalled;
    stalled.get("/api/tags", [](const httplib::Request&, httplib::Response& response) {
        // The answer would arrive after 2500 ms, later than the 2200 ms allowed below, so
        // discovery has to give up on this server instead of waiting for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        response.set_content(R"({"models":[{"name":"late"}]})", "application/json");
    });
    stalled.start();
    sorvik::test::ZarnAITestServer lmStudio;
    lmStudio.get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"data":[{"id":"phi-4"}]})", "application/json");
    });
    lmStudio.start();

    CacheFolder cache;
    ZarnAIModelRegistry registry(cache.path);
    const auto start = std::chrono::steady_clock::now();
    const auto found = registry.discoverLocalModels(stalled.baseURL(), lmStudio.baseURL() + "/v1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2200));
    // The stalled server costs its own models alone; what LM Studio reported is still returned.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "lmstudio/phi-4");

    // Nothing listening at all, and replies of other shapes, give nothing either.
    EXPECT_TRUE(registry.discoverLocalModels("http://127.0.0.1:1", "not a url").empty());
    const auto catalog = registry.loadCurrent().document;
    // The replies are an array at the top level, an object where the list should be, a list with
    // an entry that is not an object, and text that is no JSON. The third one loses its valid
    // entry "a" too: a wrong type discards the whole reply, whereas a missing name just skips that
    // entry.
    for (const char* body : {"[]", R"({"models":{}})", R"({"models":[{"name":"a"},"b"]})", "garbage"}) {
        EXPECT_TRUE(ZarnAIModelRegistry::parseOllamaTags(body, catalog).empty()) << body;
    }
}
