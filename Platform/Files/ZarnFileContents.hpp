#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace ZarnFileContents {

// The whole file when it is a regular file of at most `maxBytes` bytes; nothing
// otherwise. Only regular files are opened: a FIFO or device named like a
// record would block or stream forever.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace ZarnFileContents
