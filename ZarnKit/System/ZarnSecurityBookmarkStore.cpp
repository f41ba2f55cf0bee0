/*
 * Keeps bookmarks in a user-defaults dictionary, keyed by standardized path, and remembers in
 * memory which locations were opened. Each operation on the bookmarks reads the dictionary afresh,
 * and a change writes it back whole. Resolving copies the data out under the lock and goes on
 * without it, because a stale bookmark is saved again through store(), which takes the lock
 * itself. mutex_ guards both the dictionary and the opened locations and is not recursive.
 */
#include "ZarnKit/System/ZarnSecurityBookmarkStore.hpp"

#include <algorithm>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Files/ZarnFileError.hpp"
#include "ZarnKit/System/ZarnStandardizedPath.hpp"

ZarnSecurityBookmarkStore::ZarnSecurityBookmarkStore(std::string storageKey, ZarnUserDefaults& defaults)
    : defaults_(defaults), storageKey_(std::move(storageKey)) {}

// Takes no lock; the caller must hold mutex_.
ZarnSecurityBookmarkStore::Dictionary ZarnSecurityBookmarkStore::readDictionary() const {
    // Read whole: a value of another shape, or any entry that is not data, counts as empty.
    auto stored = defaults_.dictionary(storageKey_);
    if (!stored || !stored->is_object()) {
        return {};
    }
    Dictionary dictionary;
    for (const auto& [path, value] : stored->items()) {
        auto bytes = ZarnUserDefaults::decodeData(value);
        if (!bytes) {
            return {};
        }
        dictionary[path] = std::string(bytes->begin(), bytes->end());
    }
    return dictionary;
}

// Replaces everything under the key, so the caller must have read the dictionary under the same
// hold of mutex_. Otherwise an entry stored in between would be lost.
void ZarnSecurityBookmarkStore::writeDictionary(const Dictionary& dictionary) {
    auto stored = nlohmann::json::object();
    for (const auto& [path, data] : dictionary) {
        stored[path] = ZarnUserDefaults::encodeData(ZarnUserDefaults::Data(data.begin(), data.end()));
    }
    defaults_.set(storageKey_, stored);
}

// Locks mutex_ itself, so it must not be called with the lock held. An earlier entry for the same
// path is replaced.
void ZarnSecurityBookmarkStore::store(const std::string& path, const ZarnSecurityScopedBookmark& bookmark) {
    std::lock_guard lock(mutex_);
    auto dictionary = readDictionary();
    dictionary[path] = bookmark.data();
    writeDictionary(dictionary);
}

void ZarnSecurityBookmarkStore::saveBookmark(const std::filesystem::path& location) {
    auto standardized = ZarnStandardizedPath::ofLocation(location.string());
    // create() runs before store() is entered, so when it throws, the saved dictionary is
    // untouched.
    store(standardized, ZarnSecurityScopedBookmark::create(standardized));
}

bool ZarnSecurityBookmarkStore::hasBookmark(std::string_view path) {
    std::lock_guard lock(mutex_);
    return readDictionary().contains(ZarnStandardizedPath::ofPath(path));
}

std::vector<std::string> ZarnSecurityBookmarkStore::savedPaths() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [path, data] : readDictionary()) {
        paths.push_back(path);
    }
    return paths;  // the map keeps them in ascending order
}

// Must be called without mutex_ held, since store() locks it. Data that does not decode and a file
// that is not found both give none.
std::optional<std::filesystem::path> ZarnSecurityBookmarkStore::resolveAndRefresh(std::string_view data) {
    auto bookmark = ZarnSecurityScopedBookmark::fromData(data);
    if (!bookmark) {
        return std::nullopt;
    }
    auto resolution = bookmark->resolve();
    if (!resolution) {
        return std::nullopt;
    }
    if (resolution->isStale) {
        // The old entry stays when the file moved: only the new location is written.
        auto standardized = ZarnStandardizedPath::ofLocation(resolution->location.string());
        // Refreshing is optional: when the new location cannot be bookmarked, the old entry
        // remains and the location found is still returned.
        try {
            store(standardized, ZarnSecurityScopedBookmark::create(standardized));
        } catch (const ZarnFileError&) {
        }
    }
    return resolution->location;
}

std::optional<std::filesystem::path> ZarnSecurityBookmarkStore::resolveBookmark(std::string_view path) {
    std::string data;
    {
        // The inner block releases the lock before resolveAndRefresh() may need it. The data is
        // copied out because the dictionary ends with the block.
        std::lock_guard lock(mutex_);
        auto dictionary = readDictionary();
        auto entry = dictionary.find(ZarnStandardizedPath::ofPath(path));
        if (entry == dictionary.end()) {
            return std::nullopt;
        }
        data = entry->second;
    }
    return resolveAndRefresh(data);
}

std::vector<std::filesystem::path> ZarnSecurityBookmarkStore::resolveAllBookmarks() {
    Dictionary dictionary;
    {
        std::lock_guard lock(mutex_);
        dictionary = readDictionary();
    }
    std::vector<std::filesystem::path> locations;
    // Walks a copy, so entries that resolveAndRefresh() writes meanwhile do not disturb the loop.
    for (const auto& [path, data] : dictionary) {
        if (auto location = resolveAndRefresh(data)) {
            locations.push_back(*location);
        }
    }
    // The dictionary is ordered by saved path, but a renamed file may belong elsewhere: /a/x found
    // as /a/b has to move ahead of /a/c.
    std::sort(locations.begin(), locations.end(),
              [](const auto& left, const auto& right) { return left.string() < right.string(); });
    return locations;
}

// A location already open is returned as remembered, without looking at the disk again. The lock
// is dropped between the lookup and the insertion because resolveBookmark() takes it too.
std::optional<std::filesystem::path> ZarnSecurityBookmarkStore::startAccessing(std::string_view path) {
    auto key = ZarnStandardizedPath::ofPath(path);
    {
        std::lock_guard lock(mutex_);
        if (auto active = activeScopedURLs_.find(key); active != activeScopedURLs_.end()) {
            return active->second;
        }
    }
    auto location = resolveBookmark(path);
    if (!location) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    // The key is the path asked for, not the location found. emplace() keeps the first entry if
    // another thread opened the same key in the meantime.
    activeScopedURLs_.emplace(key, *location);
    return location;
}

std::vector<std::filesystem::path> ZarnSecurityBookmarkStore::startAccessingAllSavedBookmarks() {
    auto locations = resolveAllBookmarks();
    std::lock_guard lock(mutex_);
    for (const auto& location : locations) {
        activeScopedURLs_.emplace(ZarnStandardizedPath::ofLocation(location.string()), location);
    }
    return locations;
}

void ZarnSecurityBookmarkStore::stopAccessing(std::string_view path) {
    std::lock_guard lock(mutex_);
    activeScopedURLs_.erase(ZarnStandardizedPath::ofPath(path));
}

void ZarnSecurityBookmarkStore::stopAccessingAll() {
    std::lock_guard lock(mutex_);
    activeScopedURLs_.clear();
}

void ZarnSecurityBookmarkStore::removeBookmark(std::string_view path) {
    auto standardized = ZarnStandardizedPath::ofPath(path);
    // Has to come before the lock below, as stopAccessing() locks the same mutex.
    stopAccessing(standardized);
    std::lock_guard lock(mutex_);
    auto dictionary = readDictionary();
    // Both the spelling given and the standardized one are erased; erasing a missing key does
    // nothing.
    dictionary.erase(std::string(path));
    dictionary.erase(standardized);
    writeDictionary(dictionary);
}
