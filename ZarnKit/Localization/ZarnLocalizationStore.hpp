#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZarnKit/Localization/LoadedLanguageCatalog.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The holder behind zarnText: the override pack, the catalogs loaded so far and the catalog
// folders the host registered. One lock guards the three; it is held only for map reads and
// writes, never while a file is read, decompressed, decoded or a template matched.
class ZarnLocalizationStore {
public:
    static ZarnLocalizationStore& shared();
    explicit ZarnLocalizationStore(std::vector<std::filesystem::path> searchDirectories = {});
    ZarnLocalizationStore(const ZarnLocalizationStore&) = delete;
    ZarnLocalizationStore& operator=(const ZarnLocalizationStore&) = delete;

    // Override by key, override by English text, the pair for English and Turkish, the
    // language's catalog, its parent's catalog, then English. Never fails.
    std::string resolve(std::optional<std::string_view> key, std::string_view en, std::string_view tr,
                        ZarnLanguage language);
    std::string string(std::string_view key, std::string_view en, std::string_view tr, ZarnLanguage language) {
        return resolve(key, en, tr, language);
    }

    // Reads the language's catalog now (nothing for English and Turkish).
    void preloadIfNeeded(ZarnLanguage language);
    // Puts the folder first among the extra folders (once) and empties the catalog cache.
    void registerSearchDirectory(const std::filesystem::path& folder);
    // Replaces the override pack with the file's strings (a flat map or a pack, JSON or
    // LZFSE-compressed JSON). Throws ZarnLocalizationError and keeps the previous overrides.
    void loadJSONPack(const std::filesystem::path& file);
    void clearCustomPack();
    // Empties the catalog cache; the next request of each language reads its files again.
    void reloadCatalogs();

    // The catalog folders, highest precedence first: the registered folders, the custom pack
    // folder, the bundle's Localizations, the shared folder and, in development builds only,
    // the source tree's resources/Localizations.
    std::vector<std::filesystem::path> candidateDirectories() const;
    static std::filesystem::path sharedSuiteLocalizationsDirectory();
    static std::filesystem::path customLanguagePacksDirectory();
    // The source tree's catalog folder; nothing in builds for installation.
    static std::optional<std::filesystem::path> developmentDirectory();

    // A catalog file is read only when it is a regular file no larger than this.
    static constexpr std::uintmax_t maximumCatalogFileSize = 16u << 20;

private:
    using CatalogPointer = std::shared_ptr<const LoadedLanguageCatalog>;

    CatalogPointer catalog(ZarnLanguage language);
    CatalogPointer loadCatalogFromDisk(std::string_view code) const;
    void emptyCacheLocked();

    mutable std::mutex lock_;
    std::unordered_map<std::string, std::string> customOverrides_;
    std::unordered_map<std::string, CatalogPointer> loadedCatalogs_;
    std::vector<std::filesystem::path> extraSearchDirectories_;
    // Bumped whenever the cache is emptied, so a load that began before is not stored after.
    std::uint64_t cacheGeneration_ = 0;
};
