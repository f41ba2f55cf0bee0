#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Bundle/ZarnBundle.hpp"

// Finds an executable by name in the usual places. Only absolute folders are tried, so
// the answer never depends on the current folder.
namespace ZarnBinaryLocator {

// The bundle's "Resources/bin" and "Resources", the extra folders, "/usr/local/bin",
// "/usr/bin", "/bin", then the folders of PATH, in that order. A name with a "/" is none.
std::optional<std::filesystem::path> locate(std::string_view name, const ZarnBundle& bundle,
                                            const std::vector<std::string>& extraSearchDirectories);

} // namespace ZarnBinaryLocator
