#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZarnKit/System/ZarnSecurityScopedBookmark.hpp"

class ZarnUserDefaults;

// Files and folders the user chose, remembered across runs: one bookmark per
// standardized path in a dictionary under the caller's user-defaults key.
// Bookmarks whose file changed are refreshed when resolved. Access is always
// granted here (there is no sandbox), but which locations this store opened is
// still tracked, so callers keep one way of working on every platform.
class ZarnSecurityBookmarkStore {
public:
    // `defaults` must outlive the store.
    ZarnSecurityBookmarkStore(std::string storageKey, ZarnUserDefaults& defaults);

    // Throws ZarnFileError when the location cannot be bookmarked.
    void saveBookmark(const std::filesystem::path& location);
    bool hasBookmark(std::string_view path);
    std::vector<std::string> savedPaths();
    std::optional<std::filesystem::path> resolveBookmark(std::string_view path);
    // Sorted by path; bookmarks that no longer resolve are left out (and kept).
    std::vector<std::filesystem::path> resolveAllBookmarks();

    std::optional<std::filesystem::path> startAccessing(std::string_view path);
    std::vector<std::filesystem::path> startAccessingAllSavedBookmarks();
    void stopAccessing(std::string_view path);
    void stopAccessingAll();
    void removeBookmark(std::string_view path);

    template <typename Body>
    decltype(auto) withScopedAccess(const std::filesystem::path& location, Body&& body) {
        (void)location;  // access needs no opening here; the body runs as it is
        return std::forward<Body>(body)();
    }

private:
    using Dictionary = std::map<std::string, std::string>;
    Dictionary readDictionary() const;
    void writeDictionary(const Dictionary& dictionary);
    void store(const std::string& path, const ZarnSecurityScopedBookmark& bookmark);
    std::optional<std::filesystem::path> resolveAndRefresh(std::string_view data);

    ZarnUserDefaults& defaults_;
    std::string storageKey_;
    std::mutex mutex_;
    std::map<std::string, std::filesystem::path> activeScopedURLs_;
};
