/*
 * Splits a folder list into its absolute entries and tests whether a path can be run as a program.
 */
#include "Platform/Applications/ZarnSearchPath.hpp"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace ZarnSearchPath {

std::vector<std::filesystem::path> absoluteFolders(const char* list, std::string_view fallback) {
    const std::string_view text = (list && *list) ? std::string_view(list) : fallback;
    std::vector<std::filesystem::path> folders;
    for (std::size_t start = 0; start < text.size();) {
        // The last entry has no colon, so the end is capped at the text's size: "/a:/b" gives 0 to
        // 2, then 3 to 5, and the next start of 6 ends the loop.
        const std::size_t end = std::min(text.find(':', start), text.size());
        const std::filesystem::path folder(text.substr(start, end - start));
        if (folder.is_absolute()) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat status{};
    // The execute permission alone would also accept folders.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace ZarnSearchPath
