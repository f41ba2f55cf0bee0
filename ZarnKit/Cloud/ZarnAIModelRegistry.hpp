#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnAIDiscoveredLocalModel.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Cloud/ZarnAIModelSyncMeta.hpp"

// Keeps the current AI model catalog: the cached copy in its folder ("models.json" and
// "sync-meta.json"), else the packaged default; downloads a newer copy once the time-to-live
// has run out (with the server's entity tag), and asks local model servers what they have.
//
// One lock serialises its state; the network waits happen outside it, so two calls may
// interleave there: each works from what it loaded at its start, and the later acceptance wins.
// No operation fails.
class ZarnAIModelRegistry {
public:
    struct Current {
        ZarnAIModelCatalogDocument document;
        ZarnAIModelSyncMeta meta;
    };
    struct SyncResult {
        ZarnAIModelCatalogDocument document;
        ZarnAIModelSyncMeta meta;
        bool updated = false;  // a new document was accepted
    };

    static constexpr std::string_view defaultCatalogURL = "https://tindralux.com/api/v1/ai/models.json";
    static constexpr std::string_view catalogURLDefaultsKey = "com.tindralux.aiModelsURL";
    static constexpr std::string_view catalogURLEnvironmentVariable = "TINDRALUX_AI_MODELS_URL";
    static constexpr std::string_view bundledCatalogName = "ai-models-default";
    static constexpr std::string_view userAgent = "ZarnKit-AICatalog/1.0";
    static constexpr std::int64_t minimumTimeToLiveSeconds = 300;
    // A check time further ahead than this is a clock fault, not a fresh check.
    static constexpr std::int64_t futureCheckAllowanceSeconds = 300;
    static constexpr std::size_t maxCatalogBytes = 16 * 1024 * 1024;
    static constexpr std::size_t maxDiscoveryReplyBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds downloadTimeout{8000};
    static constexpr std::chrono::milliseconds discoveryTimeout{1400};
    static constexpr std::int64_t fallbackTimeToLiveSeconds = 21600;

    // No folder: "AI" in the maker's folder of the user's data folder. Nothing is read or
    // created here. The session must outlive the registry.
    explicit ZarnAIModelRegistry(std::optional<std::filesystem::path> cacheDirectory = std::nullopt,
                                 std::optional<std::string> remoteURLOverride = std::nullopt,
                                 ZarnHttpSession& session = ZarnCurlHttpSession::shared());

    // The process-wide registry on the default folder, no override and the shared session.
    static std::shared_ptr<ZarnAIModelRegistry> shared();

    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
    std::filesystem::path modelsFileURL() const { return cacheDirectory_ / "models.json"; }
    std::filesystem::path metaFileURL() const { return cacheDirectory_ / "sync-meta.json"; }

    // The document and meta in memory; the first call reads the cache (or falls back) once.
    Current loadCurrent();
    // Downloads when forced or when the last check is older than the time-to-live.
    SyncResult syncIfNeeded(bool force);
    // The models of the Ollama server, then those of the LM Studio server; a server that does
    // not answer within the discovery time-out adds none. Changes neither cache nor memory.
    std::vector<ZarnAIDiscoveredLocalModel> discoverLocalModels(std::string_view ollamaBaseURL,
                                                                std::string_view lmStudioBaseURL);

    // The first non-blank of: the override, $TINDRALUX_AI_MODELS_URL, the user-defaults
    // string, trimmed; else the default address. Not checked as an address.
    static std::string resolvedCatalogURL(const std::optional<std::string>& override);
    // The packaged default catalog of the main bundle's resources, else an empty document.
    static ZarnAIModelCatalogDocument loadBundledFallback();
    static ZarnAIModelCatalogDocument loadBundledFallback(const std::filesystem::path& resourceFile);
    static ZarnAIModelCatalogDocument emptyFallbackDocument();

    // A document the registry takes: it lists models, and every provider's base address keeps
    // keys off the wire: https, or for a provider on this machine a loopback host.
    static bool isAcceptable(const ZarnAIModelCatalogDocument& document);

    // The local servers' model lists, matched against the catalog; other shapes give none.
    static std::vector<ZarnAIDiscoveredLocalModel> parseOllamaTags(std::string_view body,
                                                                   const ZarnAIModelCatalogDocument& catalog);
    static std::vector<ZarnAIDiscoveredLocalModel> parseLMStudioModels(std::string_view body,
                                                                       const ZarnAIModelCatalogDocument& catalog);

private:
    Current loadCurrentLocked();
    std::optional<std::string> fetchLocal(const std::string& url);
    void persistMeta(const ZarnAIModelSyncMeta& meta);
    void persistAtomic(std::string_view data, const std::filesystem::path& target);

    std::filesystem::path cacheDirectory_;
    std::optional<std::string> remoteURLOverride_;
    ZarnHttpSession& session_;

    std::mutex mutex_;
    std::optional<ZarnAIModelCatalogDocument> inMemoryDocument_;  // guarded by mutex_
    std::optional<ZarnAIModelSyncMeta> inMemoryMeta_;             // guarded by mutex_
};
