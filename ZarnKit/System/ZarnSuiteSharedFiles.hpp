#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The suite's shared folder and its files. Any program of the user may write there,
// so reads take only regular files of the user, never through a link, and only up to
// a size; writes replace files atomically. Nothing here throws.
namespace ZarnSuiteSharedFiles {

// Shared records are small; anything larger is not one of them.
inline constexpr std::size_t maximumFileSize = 1 << 20;

// "Tindralux/SuiteTelemetry" in the user's data folder.
std::filesystem::path suiteDirectory();

// Creates the folder (and missing parents) with mode 0700; answers whether it is there.
bool ensureDirectory(const std::filesystem::path& folder);

// Who may own a file that is read: the user for shared records, anyone for the kernel's files.
enum class Owner { user, anyone };

// The whole file when it is a regular file owned as asked and not larger than `maximumSize`;
// nothing otherwise (missing, a link, a FIFO, someone else's, too large).
std::optional<std::string> read(const std::filesystem::path& file, std::size_t maximumSize = maximumFileSize,
                                Owner owner = Owner::user);

// Replaces the file atomically (mode 0600); answers whether it was written.
bool write(const std::filesystem::path& file, std::string_view bytes);

// Removes the file; a missing file or a failure is ignored.
void remove(const std::filesystem::path& file);

} // namespace ZarnSuiteSharedFiles
