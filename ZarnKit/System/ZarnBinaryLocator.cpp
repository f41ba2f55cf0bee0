/*
 * Collects the folders to search in order of precedence, then answers with the first one that
 * holds an executable file of the given name. An early folder hides the later ones, so a copy in
 * the bundle wins over one on PATH.
 */
#include "ZarnKit/System/ZarnBinaryLocator.hpp"

#include <cstdlib>

#include "Platform/Applications/ZarnSearchPath.hpp"

namespace fs = std::filesystem;

namespace ZarnBinaryLocator {

std::optional<fs::path> locate(std::string_view name, const ZarnBundle& bundle,
                               const std::vector<std::string>& extraSearchDirectories) {
    // "." and ".." have no slash but would name a folder itself or its parent.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
    std::vector<fs::path> folders{bundle.resourcesDirectory() / "bin", bundle.resourcesDirectory()};
    for (const auto& folder : extraSearchDirectories) folders.emplace_back(folder);
    for (const char* fixed : {"/usr/local/bin", "/usr/bin", "/bin"}) folders.emplace_back(fixed);
    for (auto& folder : ZarnSearchPath::absoluteFolders(std::getenv("PATH"))) folders.push_back(std::move(folder));
    for (const fs::path& folder : folders) {
        if (!folder.is_absolute()) continue;
        const fs::path candidate = folder / std::string(name);
        if (ZarnSearchPath::isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

} // namespace ZarnBinaryLocator
