#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// A bookmark of a file or folder: its path and its identity on disk (device
// and inode). No sandbox guards files here, so a bookmark grants nothing; it
// finds the location again and tells when it is no longer the same file.
struct ZarnSecurityScopedBookmark {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    struct Resolution {
        std::filesystem::path location;
        // The file at the path is another one now, or the file was renamed.
        bool isStale = false;
    };

    // Throws ZarnFileError when the location cannot be examined.
    static ZarnSecurityScopedBookmark create(const std::filesystem::path& location);

    // The location now: the path when a file is there (stale when it is
    // another file), else a file of the same identity renamed within the same
    // folder (stale). None when neither is found.
    std::optional<Resolution> resolve() const;

    // The blob kept in the user defaults, and back; none for a blob that is not a bookmark.
    std::string data() const;
    static std::optional<ZarnSecurityScopedBookmark> fromData(std::string_view data);
};
