/*
 * Remembers a file by path, device and inode and finds it again from them. create() reads the
 * identity from disk, data() and fromData() carry it through JSON text, and resolve() compares it
 * with what is on disk now. create() throws when it cannot examine the location, while fromData()
 * answers unusable data with none.
 */
#include "ZarnKit/System/ZarnSecurityScopedBookmark.hpp"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "Platform/Files/ZarnFileError.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

// stat() follows symbolic links, so a link has the identity of its target. Any failure counts as
// no file.
std::optional<struct stat> identityOf(const std::filesystem::path& location) {
    struct stat status{};
    if (::stat(location.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

bool sameFile(const struct stat& status, const ZarnSecurityScopedBookmark& bookmark) {
    return static_cast<std::uint64_t>(status.st_dev) == bookmark.device &&
           static_cast<std::uint64_t>(status.st_ino) == bookmark.inode;
}

} // namespace

ZarnSecurityScopedBookmark ZarnSecurityScopedBookmark::create(const std::filesystem::path& location) {
    // Bookmarks are kept by path in JSON documents, which hold only UTF-8.
    if (!ZarnProcessText::isValidUTF8(location.native())) {
        throw ZarnFileError("The file “" + ZarnProcessText::decodedLossy(location.filename().native()) +
                            "” couldn’t be bookmarked: its name is not UTF-8.");
    }
    struct stat status{};
    if (::stat(location.c_str(), &status) != 0) {
        throw ZarnFileError("The file “" + location.filename().string() + "” couldn’t be bookmarked: " +
                            std::strerror(errno) + ".");
    }
    return {location.string(), static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<ZarnSecurityScopedBookmark::Resolution> ZarnSecurityScopedBookmark::resolve() const {
    std::filesystem::path location(path);
    if (auto status = identityOf(location)) {
        // Whatever is at the saved path wins. With inode 7 saved, a file there with inode 9 on the
        // same device gives that path as stale; only if nothing is there is the folder searched
        // for inode 7.
        return Resolution{location, !sameFile(*status, *this)};
    }
    std::error_code error;
    // With `error` passed, a folder that cannot be opened gives an empty loop instead of an
    // exception. Subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(location.parent_path(), error)) {
        if (auto status = identityOf(entry.path()); status && sameFile(*status, *this)) {
            return Resolution{entry.path(), true};
        }
    }
    return std::nullopt;
}

std::string ZarnSecurityScopedBookmark::data() const {
    // dump() throws on text that is not UTF-8, which create() has ruled out for its bookmarks.
    return nlohmann::json{{"path", path}, {"device", device}, {"inode", inode}}.dump();
}

std::optional<ZarnSecurityScopedBookmark> ZarnSecurityScopedBookmark::fromData(std::string_view data) {
    // The last argument turns off exceptions: bad JSON comes back as a discarded value.
    auto json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    auto path = json.find("path");
    auto device = json.find("device");
    auto inode = json.find("inode");
    // The parser stores whole numbers from 0 up as unsigned, so negative and fractional ones are
    // refused here.
    if (path == json.end() || !path->is_string() || device == json.end() || !device->is_number_unsigned() ||
        inode == json.end() || !inode->is_number_unsigned()) {
        return std::nullopt;
    }
    return ZarnSecurityScopedBookmark{path->get<std::string>(), device->get<std::uint64_t>(),
                                      inode->get<std::uint64_t>()};
}
