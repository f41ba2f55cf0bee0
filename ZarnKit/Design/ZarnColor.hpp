#pragma once

#include <cstdint>

// An sRGB colour with straight (not premultiplied) alpha, each channel from 0 to 1. Design data
// keeps colours as exact doubles; widgets turn them into QColor only where they paint.
struct ZarnColor {
    double red;
    double green;
    double blue;
    double alpha;

    constexpr bool operator==(const ZarnColor&) const = default;

    // 0xRRGGBB, each channel the byte divided by 255; the top byte is ignored.
    static constexpr ZarnColor fromHex(std::uint32_t hex, double opacity = 1.0) noexcept {
        return {static_cast<double>((hex >> 16) & 0xFFu) / 255.0, static_cast<double>((hex >> 8) & 0xFFu) / 255.0,
                static_cast<double>(hex & 0xFFu) / 255.0, opacity};
    }

    static constexpr ZarnColor white(double opacity) noexcept { return {1.0, 1.0, 1.0, opacity}; }
    static constexpr ZarnColor black(double opacity) noexcept { return {0.0, 0.0, 0.0, opacity}; }

    constexpr ZarnColor withAlpha(double opacity) const noexcept { return {red, green, blue, opacity}; }
};
