#pragma once

// The shared colour tokens of the glass surfaces. Header-only constants so that the kit's
// models can name them before the design system's widgets exist; reading one never fails.
struct ZarnGlassTokens {
    // A colour with straight (not premultiplied) alpha, each channel from 0 to 1.
    struct Color {
        double red;
        double green;
        double blue;
        double alpha;

        constexpr bool operator==(const Color&) const = default;
    };

    static constexpr Color textSecondary{1.0, 1.0, 1.0, 0.72};
    static constexpr Color surface2{1.0, 1.0, 1.0, 0.10};
    static constexpr Color borderSubtle{1.0, 1.0, 1.0, 0.14};
};
