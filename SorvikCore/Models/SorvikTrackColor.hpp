#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The six colours a track can carry; the raw value (and id) is the case name.
enum class SorvikTrackColor : std::uint8_t { coral, cyan, emerald, amber, violet, crimson };

inline constexpr std::array<SorvikTrackColor, 6> allSorvikTrackColors{
    SorvikTrackColor::coral, SorvikTrackColor::cyan,   SorvikTrackColor::emerald,
    SorvikTrackColor::amber, SorvikTrackColor::violet, SorvikTrackColor::crimson};

std::string_view rawValue(SorvikTrackColor color) noexcept;

// Exact, case-sensitive match of a case name.
std::optional<SorvikTrackColor> sorvikTrackColorFromRawValue(std::string_view text) noexcept;

// 24-bit RGB: red in bits 16-23, green 8-15, blue 0-7.
std::uint32_t hexColor(SorvikTrackColor color) noexcept;

// The colour at |index| modulo 6; -1 gives cyan.
SorvikTrackColor paletteColor(std::int64_t index) noexcept;
