#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// LZFSE decompression: a stream of raw ("bvx-"), LZVN ("bvxn") and FSE-compressed ("bvx1",
// "bvx2") blocks closed by "bvx$". Every read and write is bounds-checked; malformed input,
// a missing end marker or output beyond the cap gives nothing, never a crash.
namespace ZarnLZFSE {

inline constexpr std::size_t defaultMaximumOutputSize = 16u << 20;

std::optional<std::string> decompress(std::span<const std::uint8_t> input,
                                      std::size_t maximumOutputSize = defaultMaximumOutputSize);
std::optional<std::string> decompress(std::string_view input,
                                      std::size_t maximumOutputSize = defaultMaximumOutputSize);

} // namespace ZarnLZFSE
