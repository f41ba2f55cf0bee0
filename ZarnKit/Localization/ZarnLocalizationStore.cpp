/*
 * Finds the text for an interface string: custom overrides first, then the built-in English and
 * Turkish, then the language's catalog, its parent's, and at last the English text. Catalogs are
 * merged from several folders on first use and cached by language code. One lock guards the
 * overrides, the extra folders, the cache and its generation counter, but disk reads and catalog
 * lookups run outside it.
 */
#include "ZarnKit/Localization/ZarnLocalizationStore.hpp"

#include <algorithm>
#include <system_error>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Files/ZarnFileContents.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "ZarnKit/Localization/ZarnLocalizationError.hpp"
#include "ZarnKit/Localization/ZarnLocalizationPack.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/Utilities/ZarnLZFSE.hpp"

#ifndef SORVIK_DEVELOPMENT_BUILD
#define SORVIK_DEVELOPMENT_BUILD 0
#endif

namespace {

using ZarnFileContents::ReadFailure;

std::optional<std::string> readWholeFile(const std::filesystem::path& path, ReadFailure* failure = nullptr) {
    return ZarnFileContents::readRegularFile(path, ZarnLocalizationStore::maximumCatalogFileSize, failure);
}

bool isCompressed(const std::filesystem::path& path) {
    return ZarnUnicodeText::lowercased(path.extension().string()) == ".lzfse";
}

// Copies the entries with a text into the layer below, replacing equal keys.
void layer(std::map<std::string, std::string>& into, std::map<std::string, std::string>&& from) {
    // Skipping empty texts lets the layer below show through: "Sichern" stays when a higher folder
    // has "" for the same key.
    for (auto& [key, value] : from) {
        if (!value.empty()) into.insert_or_assign(key, std::move(value));
    }
}

// One folder's contribution: the first of its two file names that decodes.
void readFolder(const std::filesystem::path& folder, std::string_view code,
                std::map<std::string, std::string>& strings, std::map<std::string, std::string>& templates) {
    // A failure moves on to the next name, so a damaged de.json.lzfse still leaves de.json to be
    // used.
    for (const char* extension : {".json.lzfse", ".json"}) {
        const auto path = folder / (std::string(code) + extension);
        auto contents = readWholeFile(path);
        if (!contents) continue;
        if (isCompressed(path)) {
            contents = ZarnLZFSE::decompress(*contents, ZarnLocalizationStore::maximumCatalogFileSize);
            if (!contents) continue;
        }
        nlohmann::json json;
        try {
            json = ZarnJSON::parse(*contents);
        } catch (const ZarnError&) {
            continue;
        }
        try {
            auto pack = ZarnLocalizationPack::decode(json);
            // Two empty maps may mean a flat file, which decodes as a pack without an error, so it
            // goes on to the flat reading below.
            if (!pack.strings.empty() || !pack.templates.empty()) {
                layer(strings, std::move(pack.strings));
                layer(templates, std::move(pack.templates));
                return;
            }
        } catch (const ZarnError&) {
        }
        try {
            layer(strings, ZarnLocalizationPack::decodeFlatMap(json));
            return;
        } catch (const ZarnError&) {
        }
    }
}

} // namespace

ZarnLocalizationStore& ZarnLocalizationStore::shared() {
    static ZarnLocalizationStore store;
    return store;
}

ZarnLocalizationStore::ZarnLocalizationStore(std::vector<std::filesystem::path> searchDirectories)
    : extraSearchDirectories_(std::move(searchDirectories)) {}

std::string ZarnLocalizationStore::resolve(std::optional<std::string_view> key, std::string_view en,
                                           std::string_view tr, ZarnLanguage language) {
    {
        // Runs before the language is looked at, so overrides apply to English and Turkish as
        // well. The text is copied out while the lock is held, since another thread may replace
        // the map right after.
        std::lock_guard held(lock_);
        if (!customOverrides_.empty()) {
            if (key) {
                const auto found = customOverrides_.find(std::string(*key));
                if (found != customOverrides_.end() && !found->second.empty()) return found->second;
            }
            const auto found = customOverrides_.find(std::string(en));
            if (found != customOverrides_.end() && !found->second.empty()) return found->second;
        }
    }
    if (language == ZarnLanguage::en) return std::string(en);
    if (language == ZarnLanguage::tr) return std::string(tr.empty() ? en : tr);

    if (auto text = catalog(language)->lookup(key, en)) return *text;
    if (const auto parent = language.fallbackParent()) {
        if (auto text = catalog(*parent)->lookup(key, en)) return *text;
    }
    return std::string(en);
}

void ZarnLocalizationStore::preloadIfNeeded(ZarnLanguage language) {
    // resolve() answers these two without a catalog, so the two lists of exceptions must stay the
    // same.
    if (language == ZarnLanguage::en || language == ZarnLanguage::tr) return;
    (void)catalog(language);
}

ZarnLocalizationStore::CatalogPointer ZarnLocalizationStore::catalog(ZarnLanguage language) {
    const std::string code(language.code());
    std::uint64_t generation = 0;
    {
        std::lock_guard held(lock_);
        const auto found = loadedCatalogs_.find(code);
        if (found != loadedCatalogs_.end()) return found->second;
        generation = cacheGeneration_;
    }
    // Loads without the lock, as candidateDirectories() takes it itself and other threads can go
    // on resolving. Two threads may load the same catalog at once; the one stored later replaces
    // the other.
    auto loaded = loadCatalogFromDisk(code);
    {
        std::lock_guard held(lock_);
        // If the load began at generation 4 and reloadCatalogs() made it 5 meanwhile, the result
        // goes to this caller but not into the cache, so the next call reads the files again.
        if (generation == cacheGeneration_) loadedCatalogs_.insert_or_assign(code, loaded);
    }
    return loaded;
}

ZarnLocalizationStore::CatalogPointer ZarnLocalizationStore::loadCatalogFromDisk(std::string_view code) const {
    static const auto emptyCatalog = std::make_shared<const LoadedLanguageCatalog>();
    std::map<std::string, std::string> strings;
    std::map<std::string, std::string> templates;
    const auto folders = candidateDirectories();
    // The folders are listed from highest to lowest rank and read backwards: layer() replaces
    // equal keys, so the highest must come last to win.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        readFolder(*folder, code, strings, templates);
    }
    // The empty catalog is cached like any other, so a language without files is not searched for
    // again until the cache is emptied.
    if (strings.empty() && templates.empty()) return emptyCatalog;
    return std::make_shared<const LoadedLanguageCatalog>(std::move(strings), templates);
}

// The caller must hold lock_. Raising the counter marks loads already under way as outdated.
void ZarnLocalizationStore::emptyCacheLocked() {
    loadedCatalogs_.clear();
    ++cacheGeneration_;
}

void ZarnLocalizationStore::registerSearchDirectory(const std::filesystem::path& folder) {
    std::lock_guard held(lock_);
    // A new folder goes to the front and outranks the others; one already known keeps its place.
    // The cache is emptied either way, so changed files are picked up.
    if (std::find(extraSearchDirectories_.begin(), extraSearchDirectories_.end(), folder) ==
        extraSearchDirectories_.end()) {
        extraSearchDirectories_.insert(extraSearchDirectories_.begin(), folder);
    }
    emptyCacheLocked();
}

void ZarnLocalizationStore::reloadCatalogs() {
    std::lock_guard held(lock_);
    emptyCacheLocked();
}

void ZarnLocalizationStore::clearCustomPack() {
    std::lock_guard held(lock_);
    customOverrides_.clear();
}

void ZarnLocalizationStore::loadJSONPack(const std::filesystem::path& file) {
    ReadFailure failure = ReadFailure::unreadable;
    auto contents = readWholeFile(file, &failure);
    if (!contents) {
        throw ZarnLocalizationError(failure == ReadFailure::tooLarge
            ? zarnText("The language pack is too large.", "Dil paketi çok büyük.")
            : zarnText("The language pack could not be read.", "Dil paketi okunamadı."));
    }
    if (isCompressed(file)) {
        contents = ZarnLZFSE::decompress(*contents, maximumCatalogFileSize);
        if (!contents) {
            throw ZarnLocalizationError(
                zarnText("The language pack could not be decompressed.", "Dil paketinin sıkıştırması açılamadı."));
        }
    }
    std::map<std::string, std::string> overrides;
    try {
        const auto json = ZarnJSON::parse(*contents);
        // The flat form is tried first, because a flat file would also decode as a pack, only an
        // empty one. A real pack fails the flat test, as its "strings" member is an object; its
        // templates are not used here.
        try {
            overrides = ZarnLocalizationPack::decodeFlatMap(json);
        } catch (const ZarnError&) {
            overrides = ZarnLocalizationPack::decode(json).strings;
        }
    } catch (const ZarnError& error) {
        throw ZarnLocalizationError(
            zarnText("The language pack could not be decoded: ", "Dil paketi çözümlenemedi: ") + error.description());
    }
    // Reading and decoding are done by now, so a failure above leaves the earlier overrides as
    // they were. The new pack replaces them whole, without merging.
    std::unordered_map<std::string, std::string> replacement(overrides.begin(), overrides.end());
    std::lock_guard held(lock_);
    customOverrides_ = std::move(replacement);
}

std::vector<std::filesystem::path> ZarnLocalizationStore::candidateDirectories() const {
    std::vector<std::filesystem::path> folders;
    {
        std::lock_guard held(lock_);
        folders = extraSearchDirectories_;
    }
    folders.push_back(customLanguagePacksDirectory());
    const auto resources = ZarnBundle::main().resourcesDirectory();
    std::error_code error;
    // The error_code form returns false instead of throwing when the folder cannot be examined.
    if (std::filesystem::is_directory(resources, error)) folders.push_back(resources / "Localizations");
    folders.push_back(sharedSuiteLocalizationsDirectory());
    if (auto development = developmentDirectory()) folders.push_back(*development);
    return folders;
}

std::filesystem::path ZarnLocalizationStore::sharedSuiteLocalizationsDirectory() {
    return ZarnPaths::makerFolder() / "Localizations";
}

// Lies inside the shared folder, yet comes before it in candidateDirectories(), so its texts win.
std::filesystem::path ZarnLocalizationStore::customLanguagePacksDirectory() {
    return sharedSuiteLocalizationsDirectory() / "Custom";
}

std::optional<std::filesystem::path> ZarnLocalizationStore::developmentDirectory() {
#if SORVIK_DEVELOPMENT_BUILD
    return std::filesystem::path(SORVIK_SOURCE_DIR) / "resources" / "Localizations";
#else
    return std::nullopt;
#endif
}
