#pragma once

#include <variant>

// The two button looks of the glass style, as values handed to ZarnButton.
//
// Primary: one line of 13-point semibold black (0.9) on white (0.96; 0.82 pressed) in a
// continuous rounded rectangle of radius 9, padded 14 x 7; pressed it shrinks to 98 %, the change
// easing out over 0.12 s.
struct ZarnPrimaryButtonStyle {
    constexpr bool operator==(const ZarnPrimaryButtonStyle&) const = default;
};

// Glass: one line of 12.5-point medium text in textPrimary on surface2 (surface3 when active) with
// a 1-point borderSubtle (borderStrong when active) inner border, radius 8, padded 11 x 6; pressed
// it is drawn at opacity 0.78 at once, without animation.
struct ZarnGlassButtonStyle {
    bool isActive;
    constexpr bool operator==(const ZarnGlassButtonStyle&) const = default;
};

using ZarnButtonStyle = std::variant<ZarnPrimaryButtonStyle, ZarnGlassButtonStyle>;
