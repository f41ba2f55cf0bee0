#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// Colon-separated folder lists (PATH, XDG_DATA_DIRS) and the executable test.
namespace ZarnSearchPath {

// The absolute entries of `list` in order, or of `fallback` when `list` is null or empty.
// Relative and empty entries are dropped: they would make an answer depend on the current folder.
std::vector<std::filesystem::path> absoluteFolders(const char* list, std::string_view fallback = {});

// A regular file (links followed) that the user may execute.
bool isExecutableFile(const std::filesystem::path& path);

} // namespace ZarnSearchPath
