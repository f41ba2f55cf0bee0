/*
 * Finds the user's base folders from the environment and offers the checks and folder creation
 * that go with them. Each XDG lookup falls back to a folder under home(), and the maker folders
 * build on those results. Nothing is cached, so a changed variable shows in the next call, and
 * looking up a path creates nothing on disk.
 */
#include "Platform/Paths/ZarnPaths.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files/ZarnFileError.hpp"

namespace ZarnPaths {
namespace {

namespace fs = std::filesystem;

// XDG folders given as relative paths are ignored, as freedesktop.org's rules say.
fs::path fromEnvironment(const char* variable, const fs::path& fallback) {
    // An empty value counts as unset. With XDG_CACHE_HOME set to "cache", which is relative,
    // caches() gives home() / ".cache".
    const char* value = std::getenv(variable);
    if (value && *value && fs::path(value).is_absolute()) return value;
    return home() / fallback;
}

} // namespace

fs::path home() {
    if (const char* value = std::getenv("HOME"); value && *value) return value;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

fs::path applicationSupport() { return fromEnvironment("XDG_DATA_HOME", ".local/share"); }
fs::path caches() { return fromEnvironment("XDG_CACHE_HOME", ".cache"); }
fs::path configuration() { return fromEnvironment("XDG_CONFIG_HOME", ".config"); }

fs::path makerFolder() { return applicationSupport() / "Tindralux"; }
fs::path makerCachesFolder() { return caches() / "Tindralux"; }

void ensureDirectory(const fs::path& path, mode_t mode) {
    if (path.empty()) throw ZarnFileError("Could not create a folder: the path is empty.");
    fs::path partial;
    // Builds the path up one component at a time: "a/b/../c" normalizes to "a/c", so "a" and then
    // "a/c" are made, and "b" is not.
    for (const fs::path& component : path.lexically_normal()) {
        // A trailing slash yields an empty last component.
        if (component.empty()) continue;
        partial /= component;
        if (::mkdir(partial.c_str(), mode) == 0) continue;
        // Saved at once, since the stat() below may overwrite errno.
        const int error = errno;
        struct stat status{};
        // Trying mkdir() first and looking afterwards also accepts a folder that another process
        // has just made, a link to a folder, and the root "/".
        if (::stat(partial.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
        const std::string why = error == EEXIST ? "a file of that name is in the way" : std::strerror(error);
        throw ZarnFileError("Could not create the folder \"" + partial.string() + "\": " + why);
    }
}

bool canNameFile(const fs::path& path) noexcept {
    return path.native().find('\0') == fs::path::string_type::npos;
}

bool existsOnDisk(const fs::path& path) noexcept {
    // The error_code overload keeps this from throwing; a failed query answers false.
    std::error_code error;
    return canNameFile(path) && fs::exists(path, error);
}

} // namespace ZarnPaths
