#pragma once

#include <filesystem>

#include <sys/types.h>

// The per-user folders of the XDG base directory layout.
namespace ZarnPaths {

// The home folder: $HOME, else the password database's entry.
std::filesystem::path home();

// $XDG_DATA_HOME, default ~/.local/share (the Application Support folder).
std::filesystem::path applicationSupport();
// $XDG_CACHE_HOME, default ~/.cache.
std::filesystem::path caches();
// $XDG_CONFIG_HOME, default ~/.config.
std::filesystem::path configuration();

// "Tindralux" in applicationSupport() and in caches().
std::filesystem::path makerFolder();
std::filesystem::path makerCachesFolder();

// The modes of what an application keeps for its user alone: its own folders (projects,
// recordings, logs, shared records) and the files in them.
inline constexpr mode_t privateDirectoryMode = 0700;
inline constexpr mode_t privateFileMode = 0600;

// Creates the folder and any missing parents with `mode` (privateDirectoryMode for the
// application's own folders); an existing folder is left as it is. Throws ZarnFileError.
void ensureDirectory(const std::filesystem::path& path, mode_t mode = 0755);

// Whether a path read from a stored document can name a file at all. The system reads a path
// only up to its first NUL, so a path holding one would name another file: it names none.
bool canNameFile(const std::filesystem::path& path) noexcept;
// Whether something exists at the path; false for a path that cannot name a file.
bool existsOnDisk(const std::filesystem::path& path) noexcept;

} // namespace ZarnPaths
