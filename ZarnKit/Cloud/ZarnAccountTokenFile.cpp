/*
 * Reads and rewrites a small JSON map of strings on disk. update drives the whole path: it checks
 * the folder, takes the lock, reads the current map, lets the caller change it and writes the
 * result. read and decode give nothing for a bad file, and encode is the inverse of decode.
 */
#include "ZarnKit/Cloud/ZarnAccountTokenFile.hpp"

#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Files/ZarnFileContents.hpp"
#include "Platform/Files/ZarnFileLock.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Log/ZarnSystemLog.hpp"
#include "Platform/Paths/ZarnPaths.hpp"

namespace ZarnAccountTokenFile {
namespace {

namespace fs = std::filesystem;

void logRefusal(const std::string& message) {
    ZarnSystemLog("com.tindralux.zarnkit", "account").log(ZarnSystemLogType::error, message);
}

// A folder someone else could swap the file in is no place for a token.
bool preparedFolder(const fs::path& folder, bool create) {
    struct stat status{};
    if (::stat(folder.c_str(), &status) != 0) {
        // Only a folder that does not exist is created; any other stat error ends the check.
        if (errno != ENOENT || !create) return false;
        try {
            ZarnPaths::ensureDirectory(folder, 0700);
        } catch (const ZarnFileError& error) {
            logRefusal("Could not create the account folder: " + error.description());
            return false;
        }
        // Looked up again so that a new folder passes the same checks as an existing one.
        if (::stat(folder.c_str(), &status) != 0) return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        logRefusal("The account folder \"" + folder.string() + "\" is not a folder.");
        return false;
    }
    if (status.st_uid != ::geteuid()) {
        logRefusal("Refused the account folder \"" + folder.string() + "\": it belongs to another user.");
        return false;
    }
    // Mode 0775 has the group write bit and is refused; 0755 passes and is then narrowed to 0700.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        logRefusal("Refused the account folder \"" + folder.string() + "\": other users may write to it.");
        return false;
    }
    ::chmod(folder.c_str(), 0700);  // only takes away read and search rights of others
    return true;
}

} // namespace

std::optional<Map> decode(std::string_view bytes) {
    nlohmann::json document;
    try {
        document = ZarnJSON::parse(bytes);
    } catch (const ZarnJSONError&) {
        return std::nullopt;
    }
    if (!document.is_object()) return std::nullopt;
    Map map;
    for (const auto& [key, value] : document.items()) {
        // One value that is not a string rejects the whole map, so no entry is dropped unnoticed.
        if (!value.is_string()) return std::nullopt;
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

std::optional<Map> read(const fs::path& file) {
    const auto contents = ZarnFileContents::readRegularFile(file, std::numeric_limits<std::size_t>::max());
    if (!contents) return std::nullopt;
    return decode(*contents);
}

std::string encode(const Map& map) {
    // Starts as an object because a default json value is null: an empty map must come out as an
    // object for decode to accept it.
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : map) document[key] = value;
    return ZarnJSON::pretty(document);
}

bool update(const fs::path& file, bool createFolder,
            const std::function<std::optional<Map>(std::optional<Map> current)>& change) {
    // A bare file name has no parent path, so the current folder stands in.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!preparedFolder(folder, createFolder)) return false;
    // The lock object lives until the function returns, so the read, the change and the write all
    // happen under it.
    const ZarnFileLock lock(folder / (file.filename().string() + ".lock"));
    if (!lock.held()) {
        logRefusal("Could not lock the account file in \"" + folder.string() + "\".");
        return false;
    }
    // A missing file and one that does not decode both arrive as nothing; the callback cannot tell
    // them apart.
    const std::optional<Map> changed = change(read(file));
    if (!changed) return false;
    try {
        ZarnAtomicFile::write(file, encode(*changed), 0600);
    } catch (const ZarnError& error) {
        logRefusal("Could not write the account file: " + error.description());
        return false;
    }
    return true;
}

} // namespace ZarnAccountTokenFile
