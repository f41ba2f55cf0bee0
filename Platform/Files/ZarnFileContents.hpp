#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace ZarnFileContents {

// Why readRegularFile answered nothing, for callers whose messages tell the two apart.
enum class ReadFailure { unreadable, tooLarge };

// The whole file when it is a regular file of at most `maxBytes` bytes; nothing
// otherwise, with the reason in `failure` when one is given. Only regular files
// are opened (ZarnRegularFile): a FIFO or device named like a record would block
// or stream forever.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           ReadFailure* failure = nullptr);

} // namespace ZarnFileContents
