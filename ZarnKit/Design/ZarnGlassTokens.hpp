#pragma once

#include "ZarnKit/Design/ZarnColor.hpp"

// The shared colour tokens of the glass surfaces, borders, text, status and accents. Header-only
// constants so the kit's Qt-free models can name them too; reading one never fails.
struct ZarnGlassTokens {
    using Color = ZarnColor;

    static constexpr Color surface1 = Color::white(0.06);
    static constexpr Color surface2 = Color::white(0.10);
    static constexpr Color surface3 = Color::white(0.16);
    static constexpr Color borderSubtle = Color::white(0.14);
    static constexpr Color borderStrong = Color::white(0.28);
    static constexpr Color textPrimary = Color::white(0.96);
    static constexpr Color textSecondary = Color::white(0.72);
    static constexpr Color textMuted = Color::white(0.50);
    static constexpr Color success = Color::fromHex(0x3EE6A8);
    static constexpr Color warning = Color::fromHex(0xFFB84D);
    static constexpr Color danger = Color::fromHex(0xFF647C);
    static constexpr Color accentViolet = Color::fromHex(0xA98BFF);
    static constexpr Color accentCyan = Color::fromHex(0x38E8FF);
};
