/*
 * Loads, refreshes and matches the AI model catalog. loadCurrent fills the in-memory document and
 * meta from the cache files or the packaged catalog, and both syncIfNeeded and discoverLocalModels
 * start from that pair. A sync passes through the freshness window, the address check, the
 * request, decoding and isAcceptable; a step that turns the result down returns the loaded pair
 * with updated false. Accepted data goes to disk and memory under mutex_, while requests run with
 * the lock released. Discovery asks two local servers in turn and pairs each listed model with a
 * catalog entry where one matches.
 */
#include "ZarnKit/Cloud/ZarnAIModelRegistry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Files/ZarnFileContents.hpp"
#include "Platform/Http/ZarnURL.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

// Returns the trimmed text, not the original, so callers can use the result as it is.
std::optional<std::string> nonBlank(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto trimmed = ZarnUnicodeText::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Only the form the registry writes (whole seconds, "Z") counts as a check time.
std::optional<std::chrono::system_clock::time_point> parseCheckTime(const std::string& text) {
    // Formatting the parsed time again must give the same text. A time with an offset such as
    // "+02:00" may parse but does not survive this, and syncIfNeeded then treats a check as due.
    auto parsed = ZarnISO8601::parse(text);
    if (!parsed || ZarnISO8601::format(*parsed) != text) return std::nullopt;
    return parsed;
}

// Names are compared exactly, case included, and the first match wins.
std::optional<std::string> headerValue(const ZarnHttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// Lets the caller append a path that starts with "/" without doubling the slash; text made of
// slashes alone gives an empty string.
std::string withoutSurroundingSlashes(std::string_view base) {
    const auto first = base.find_first_not_of('/');
    if (first == std::string_view::npos) return {};
    const auto last = base.find_last_not_of('/');
    return std::string(base.substr(first, last - first + 1));
}

std::optional<std::int64_t> sizeInBytes(const nlohmann::json& entry) {
    const auto size = entry.find("size");
    if (size == entry.end() || !size->is_number()) return std::nullopt;
    if (auto whole = ZarnJSON::wholeNumber(*size)) return whole;
    const double value = size->get<double>();
    // Casting a double outside the 64-bit range is undefined, so the limit sits just below 2^63,
    // about 9.22e18. Within it the cast drops the fraction: 1536.7 becomes 1536.
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Entries of `listKey` whose `nameKey` is a non-empty text, in reply order.
template <typename Make>
std::vector<ZarnAIDiscoveredLocalModel> readModelList(std::string_view body, std::string_view listKey,
                                                      std::string_view nameKey, Make make) {
    std::vector<ZarnAIDiscoveredLocalModel> found;
    nlohmann::json root;
    try {
        root = ZarnJSON::parse(body);
    } catch (const ZarnJSONError&) {
        return found;
    }
    if (!root.is_object()) return found;
    const auto list = root.find(listKey);
    if (list == root.end() || !list->is_array()) return found;
    // One entry of another shape makes the list unreadable, as a decoder of that list would.
    if (!std::all_of(list->begin(), list->end(), [](const nlohmann::json& entry) { return entry.is_object(); })) {
        return found;
    }
    for (const auto& entry : *list) {
        const auto name = entry.find(nameKey);
        // An object without a usable name is skipped alone, whereas a non-object entry has already
        // discarded the whole list above.
        if (name == entry.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
        found.push_back(make(name->get<std::string>(), entry));
    }
    return found;
}

} // namespace

ZarnAIModelRegistry::ZarnAIModelRegistry(std::optional<std::filesystem::path> cacheDirectory,
                                         std::optional<std::string> remoteURLOverride, ZarnHttpSession& session)
    : cacheDirectory_(cacheDirectory ? std::move(*cacheDirectory) : ZarnPaths::makerFolder() / "AI"),
      remoteURLOverride_(std::move(remoteURLOverride)),
      session_(session) {}

std::shared_ptr<ZarnAIModelRegistry> ZarnAIModelRegistry::shared() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const auto registry = std::make_shared<ZarnAIModelRegistry>();
    return registry;
}

ZarnAIModelRegistry::Current ZarnAIModelRegistry::loadCurrent() {
    std::lock_guard lock(mutex_);
    return loadCurrentLocked();
}

// The caller must hold mutex_. It is not recursive, so code that already holds it has to call this
// method and not loadCurrent.
ZarnAIModelRegistry::Current ZarnAIModelRegistry::loadCurrentLocked() {
    if (inMemoryDocument_ && inMemoryMeta_) return {*inMemoryDocument_, *inMemoryMeta_};

    std::optional<ZarnAIModelSyncMeta> meta;
    // A missing or undecodable meta file leaves meta empty and does not stop the cached catalog
    // from being used.
    if (auto bytes = ZarnFileContents::readRegularFile(metaFileURL(), maxCatalogBytes)) {
        try {
            meta = ZarnAIModelSyncMeta::decode(*bytes);
        } catch (const ZarnJSONError&) {
        }
    }
    std::optional<ZarnAIModelCatalogDocument> cached;
    if (auto bytes = ZarnFileContents::readRegularFile(modelsFileURL(), maxCatalogBytes)) {
        try {
            cached = ZarnAIModelCatalogDocument::decode(*bytes);
        } catch (const ZarnJSONError&) {
        }
    }
    const std::string address = resolvedCatalogURL(remoteURLOverride_);
    if (cached && isAcceptable(*cached)) {
        if (!meta) {
            // With no entity tag and no check time, the next syncIfNeeded sees a check as due and
            // asks without a condition.
            meta = ZarnAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, address, cached->catalogVersion,
                                       ZarnAICatalogOrigin::localCache};
        }
        inMemoryDocument_ = std::move(*cached);
    } else {
        inMemoryDocument_ = loadBundledFallback();
        // Replaces even a meta that decoded well: its entity tag belongs to the rejected cache
        // copy, and a 304 reply to it would leave the bundled catalog in place as if it were
        // current.
        meta = ZarnAIModelSyncMeta{std::nullopt, std::nullopt, std::nullopt, address,
                                   inMemoryDocument_->catalogVersion, ZarnAICatalogOrigin::bundled};
    }
    inMemoryMeta_ = std::move(*meta);
    return {*inMemoryDocument_, *inMemoryMeta_};
}

ZarnAIModelRegistry::SyncResult ZarnAIModelRegistry::syncIfNeeded(bool force) {
    Current current = loadCurrent();
    const std::string address = resolvedCatalogURL(remoteURLOverride_);
    // Result for every path that accepts nothing. The meta keeps its old check time, so a failed
    // attempt does not postpone the next one.
    auto unchanged = [&current] { return SyncResult{current.document, current.meta, false}; };

    if (!force && current.meta.lastCheckedAt) {
        if (auto checked = parseCheckTime(*current.meta.lastCheckedAt)) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - *checked).count();
            // A catalog that asks for 60 seconds still gets 300, which stops a tiny or negative
            // value from causing a download on each call.
            const std::int64_t window = std::max(current.document.ttlSeconds, minimumTimeToLiveSeconds);
            // With a window of 21600, a check 3600 seconds ago is fresh. One 200 seconds in the
            // future is too (elapsed -200), but at -301 the request goes ahead.
            if (elapsed < window && elapsed >= -futureCheckAllowanceSeconds) return unchanged();
        }
    }
    // The catalog names the addresses that keys are later sent to: it comes over https only.
    if (!ZarnURL::isSecureOrLoopback(address)) return unchanged();

    ZarnHttpRequest request;
    request.method = "GET";
    request.url = address;
    request.timeout = downloadTimeout;
    request.maxResponseBytes = maxCatalogBytes;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", std::string(userAgent)}};
    // A forced sync leaves the tag out so that the server sends the full document instead of
    // answering 304.
    if (!force && current.meta.etag && !current.meta.etag->empty()) {
        request.headers.emplace_back("If-None-Match", *current.meta.etag);
    }
    // Taken before the request, so the time-to-live runs from when the check began, not from when
    // the reply arrived.
    const std::string now = ZarnISO8601::format(std::chrono::system_clock::now());
    ZarnHttpResponse response;
    try {
        response = session_.send(request);
    } catch (const ZarnError&) {
        return unchanged();
    }

    // The server confirmed the copy named by the entity tag. Only the check time and source
    // address change, which starts a new freshness window without rewriting the models file.
    if (response.statusCode == 304) {
        ZarnAIModelSyncMeta meta = current.meta;
        meta.lastCheckedAt = now;
        meta.sourceUrl = address;
        std::lock_guard lock(mutex_);
        persistMeta(meta);
        inMemoryMeta_ = meta;
        return {current.document, meta, false};
    }
    if (response.statusCode < 200 || response.statusCode > 299) return unchanged();

    ZarnAIModelCatalogDocument document;
    try {
        document = ZarnAIModelCatalogDocument::decode(response.body);
    } catch (const ZarnJSONError&) {
        return unchanged();
    }
    if (!isAcceptable(document)) return unchanged();

    ZarnAIModelSyncMeta meta{headerValue(response.headers, "etag"), now, now, address, document.catalogVersion,
                             ZarnAICatalogOrigin::remote};
    if (!meta.etag) meta.etag = current.meta.etag;
    // Both files and both in-memory values change under one lock, so two syncs that finish
    // together cannot mix one's document with the other's meta.
    std::lock_guard lock(mutex_);
    // Stores the reply's own bytes, not a re-encoded document. They have passed decoding and
    // isAcceptable by now, the same tests that loadCurrentLocked applies when it reads them back.
    persistAtomic(response.body, modelsFileURL());
    persistMeta(meta);
    inMemoryDocument_ = document;
    inMemoryMeta_ = meta;
    // Here updated means that a document was accepted, even if its content equals the previous
    // one.
    return {std::move(document), std::move(meta), true};
}

std::vector<ZarnAIDiscoveredLocalModel> ZarnAIModelRegistry::discoverLocalModels(std::string_view ollamaBaseURL,
                                                                                 std::string_view lmStudioBaseURL) {
    // Works on a copy, so mutex_ is free during the requests. The servers are asked one after the
    // other, so two silent ones can take about 2 x 1400 ms.
    const ZarnAIModelCatalogDocument catalog = loadCurrent().document;
    std::vector<ZarnAIDiscoveredLocalModel> found;
    if (auto body = fetchLocal(withoutSurroundingSlashes(ollamaBaseURL) + "/api/tags")) {
        found = parseOllamaTags(*body, catalog);
    }
    if (auto body = fetchLocal(withoutSurroundingSlashes(lmStudioBaseURL) + "/models")) {
        auto lmStudio = parseLMStudioModels(*body, catalog);
        found.insert(found.end(), std::make_move_iterator(lmStudio.begin()), std::make_move_iterator(lmStudio.end()));
    }
    return found;
}

// An unparsable address, a failed request and a status outside 200-299 all give no value, so one
// absent server does not affect the other's models.
std::optional<std::string> ZarnAIModelRegistry::fetchLocal(const std::string& url) {
    if (!ZarnURL::parse(url)) return std::nullopt;
    ZarnHttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = discoveryTimeout;
    request.maxResponseBytes = maxDiscoveryReplyBytes;
    try {
        auto response = session_.send(request);
        if (response.statusCode < 200 || response.statusCode > 299) return std::nullopt;
        return std::move(response.body);
    } catch (const ZarnError&) {
        return std::nullopt;
    }
}

std::vector<ZarnAIDiscoveredLocalModel> ZarnAIModelRegistry::parseOllamaTags(
    std::string_view body, const ZarnAIModelCatalogDocument& catalog) {
    return readModelList(body, "models", "name", [&catalog](std::string name, const nlohmann::json& entry) {
        // For "llama3" the catalog is asked for "ollama/llama3" first, then for "llama3". The
        // result's id keeps the prefix either way, and without a match the display name is "llama3
        // (Ollama)".
        auto match = catalog.model("ollama/" + name);
        if (!match) match = catalog.model(name);
        return ZarnAIDiscoveredLocalModel{"ollama/" + name, "ollama", name,
                                          match ? match->displayName : name + " (Ollama)", sizeInBytes(entry), match};
    });
}

std::vector<ZarnAIDiscoveredLocalModel> ZarnAIModelRegistry::parseLMStudioModels(
    std::string_view body, const ZarnAIModelCatalogDocument& catalog) {
    // Same lookup order as for Ollama, but the list is under "data", the name under "id", and no
    // size is reported.
    return readModelList(body, "data", "id", [&catalog](std::string id, const nlohmann::json&) {
        auto match = catalog.model("lmstudio/" + id);
        if (!match) match = catalog.model(id);
        return ZarnAIDiscoveredLocalModel{"lmstudio/" + id, "lmstudio", id,
                                          match ? match->displayName : id + " (LM Studio)", std::nullopt, match};
    });
}

void ZarnAIModelRegistry::persistMeta(const ZarnAIModelSyncMeta& meta) {
    try {
        // persistAtomic handles its own write failures; the catch here is for an error while the
        // meta is turned into text.
        persistAtomic(ZarnJSON::pretty(meta.toJSON()), metaFileURL());
    } catch (const ZarnError&) {
    }
}

void ZarnAIModelRegistry::persistAtomic(std::string_view data, const std::filesystem::path& target) {
    // Memory already holds what was accepted; a cache that cannot be written keeps its older copy.
    try {
        // The folder has to exist before the write, and the constructor does not create it.
        ZarnPaths::ensureDirectory(cacheDirectory_);
        ZarnAtomicFile::write(target, data);
    } catch (const ZarnError&) {
    }
}

std::string ZarnAIModelRegistry::resolvedCatalogURL(const std::optional<std::string>& override) {
    if (auto value = nonBlank(override)) return *value;
    // getenv needs a null-terminated string, which a string_view does not promise, hence the copy.
    // It returns null for an unset variable, which must not reach std::string.
    const char* environment = std::getenv(std::string(catalogURLEnvironmentVariable).c_str());
    if (auto value = nonBlank(environment ? std::optional<std::string>(environment) : std::nullopt)) return *value;
    if (auto value = nonBlank(ZarnUserDefaults::shared().string(catalogURLDefaultsKey))) return *value;
    return std::string(defaultCatalogURL);
}

ZarnAIModelCatalogDocument ZarnAIModelRegistry::emptyFallbackDocument() {
    // Has no models, so isAcceptable would refuse it, but loadCurrentLocked still keeps it as the
    // current document until a sync brings a better one. Its time-to-live of 21600 seconds is six
    // hours.
    return {1, "fallback", ZarnISO8601::format(std::chrono::system_clock::now()), fallbackTimeToLiveSeconds,
            std::string(defaultCatalogURL), {}, {}};
}

ZarnAIModelCatalogDocument ZarnAIModelRegistry::loadBundledFallback() {
    const auto resource = ZarnBundle::main().resourcePath(bundledCatalogName, "json");
    return resource ? loadBundledFallback(*resource) : emptyFallbackDocument();
}

ZarnAIModelCatalogDocument ZarnAIModelRegistry::loadBundledFallback(const std::filesystem::path& resourceFile) {
    if (auto bytes = ZarnFileContents::readRegularFile(resourceFile, maxCatalogBytes)) {
        try {
            // Decoding is the only test here; isAcceptable is applied to cached and downloaded
            // documents, not to the packaged one.
            return ZarnAIModelCatalogDocument::decode(*bytes);
        } catch (const ZarnJSONError&) {
        }
    }
    return emptyFallbackDocument();
}

bool ZarnAIModelRegistry::isAcceptable(const ZarnAIModelCatalogDocument& document) {
    if (document.models.empty()) return false;
    // A single bad provider rejects the whole document, while an empty provider list passes
    // because all_of is true for an empty range.
    return std::all_of(document.providers.begin(), document.providers.end(), [](const ZarnAIProviderSpec& provider) {
        auto address = ZarnURL::parse(provider.defaultBaseUrl);
        if (!address) return false;
        // A local provider may use plain http, but only to a loopback host: http to another
        // machine on the network fails, and so does https to a remote host.
        if (provider.isLocal()) return (address->scheme == "http" || address->scheme == "https") &&
                                       ZarnURL::isLoopbackHost(address->host);
        return address->scheme == "https";
    });
}
