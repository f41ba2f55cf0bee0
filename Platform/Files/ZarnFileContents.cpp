#include "Platform/Files/ZarnFileContents.hpp"

#include <fstream>
#include <iterator>

namespace ZarnFileContents {

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maxBytes) return std::nullopt;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::string contents;
    contents.reserve(static_cast<std::size_t>(size));
    // The file may have grown since it was measured: read no further than the cap.
    char buffer[65536];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        contents.append(buffer, static_cast<std::size_t>(stream.gcount()));
        if (contents.size() > maxBytes) return std::nullopt;
    }
    if (stream.bad()) return std::nullopt;
    return contents;
}

} // namespace ZarnFileContents
