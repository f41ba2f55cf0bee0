// LZFSE streams from catalog files: any input must decode or fail cleanly within the cap.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ZarnKit/Utilities/ZarnLZFSE.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t cap = 1u << 20;
    const auto decoded = ZarnLZFSE::decompress(std::span<const std::uint8_t>(data, size), cap);
    if (decoded && decoded->size() > cap) __builtin_trap();
    return 0;
}
