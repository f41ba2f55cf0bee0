#include "Platform/Files/ZarnFileContents.hpp"

#include <fstream>
#include <iterator>

namespace ZarnFileContents {

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           ReadFailure* failure) {
    const auto fail = [failure](ReadFailure reason) -> std::optional<std::string> {
        if (failure) *failure = reason;
        return std::nullopt;
    };
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return fail(ReadFailure::unreadable);
    const auto size = std::filesystem::file_size(path, error);
    if (error) return fail(ReadFailure::unreadable);
    if (size > maxBytes) return fail(ReadFailure::tooLarge);
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return fail(ReadFailure::unreadable);
    std::string contents;
    contents.reserve(static_cast<std::size_t>(size));
    // The file may have grown since it was measured: read no further than the cap.
    char buffer[65536];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        contents.append(buffer, static_cast<std::size_t>(stream.gcount()));
        if (contents.size() > maxBytes) return fail(ReadFailure::tooLarge);
    }
    if (stream.bad()) return fail(ReadFailure::unreadable);
    return contents;
}

} // namespace ZarnFileContents
