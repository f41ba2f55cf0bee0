/*
 * Fills one shared noise tile from a seeded generator.
 */
#include "ZarnKit/Design/ZarnMicroGrainCache.hpp"

namespace ZarnMicroGrainCache {

namespace {

constexpr std::uint64_t seed = 0x5A41524E4752414Eull;

} // namespace

const Tile& tileBytes() {
    static const Tile tile = [] {
        Tile bytes{};
        std::uint64_t state = seed;
        for (auto& byte : bytes) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Takes bits 33 to 40, since the low bits of a generator modulo 2^64 repeat after
            // short periods.
            byte = static_cast<std::uint8_t>((state >> 33) & 0xFF);
        }
        return bytes;
    }();
    return tile;
}

} // namespace ZarnMicroGrainCache
