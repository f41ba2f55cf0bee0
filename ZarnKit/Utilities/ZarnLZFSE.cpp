#include "ZarnKit/Utilities/ZarnLZFSE.hpp"

namespace ZarnLZFSE {

std::optional<std::string> decompress(std::span<const std::uint8_t>, std::size_t) { return std::nullopt; }

std::optional<std::string> decompress(std::string_view input, std::size_t maximumOutputSize) {
    return decompress(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), maximumOutputSize);
}

} // namespace ZarnLZFSE
