/*
 * Keeps a backdrop's colours as packed integers and builds a ZarnColor from them on each accessor
 * call, so a palette can be a compile-time constant with no cached state.
 */
#pragma once

#include <cstdint>

#include "ZarnKit/Design/ZarnColor.hpp"

// The five colours of one backdrop atmosphere, each 0xRRGGBB (the top byte carries nothing).
struct ZarnAtmospherePalette {
    std::uint32_t abyssHex;
    std::uint32_t shadowHex;
    std::uint32_t primaryBloomHex;
    std::uint32_t secondaryBloomHex;
    std::uint32_t ambientLiftHex;

    // Compares all 32 bits of each field, so 0x00112233 and 0xFF112233 count as different though
    // their colour bytes match.
    constexpr bool operator==(const ZarnAtmospherePalette&) const = default;

    constexpr ZarnColor abyss() const noexcept { return ZarnColor::fromHex(abyssHex); }
    constexpr ZarnColor shadow() const noexcept { return ZarnColor::fromHex(shadowHex); }
    constexpr ZarnColor primaryBloom() const noexcept { return ZarnColor::fromHex(primaryBloomHex); }
    constexpr ZarnColor secondaryBloom() const noexcept { return ZarnColor::fromHex(secondaryBloomHex); }
    constexpr ZarnColor ambientLift() const noexcept { return ZarnColor::fromHex(ambientLiftHex); }
};
