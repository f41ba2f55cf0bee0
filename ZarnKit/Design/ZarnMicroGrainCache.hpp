#pragma once

#include <array>
#include <cstdint>

// A 128 x 128 tile of grey noise, the same on every run (an MMIX linear congruential generator
// from a fixed seed). The backdrop carries a grain flag but draws no grain; the tile is here for
// views that want it.
namespace ZarnMicroGrainCache {

inline constexpr int tileDimension = 128;
using Tile = std::array<std::uint8_t, tileDimension * tileDimension>;

// Built once, thread-safe; row order.
const Tile& tileBytes();

} // namespace ZarnMicroGrainCache
