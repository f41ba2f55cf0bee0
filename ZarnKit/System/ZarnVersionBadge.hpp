#pragma once

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"

// The small capsule that shows the version: its text and its look. The widget that draws it
// belongs to the design system.
struct ZarnVersionBadge {
    ZarnAppVersion version;
    bool showBuild = false;

    // "v1.4.2", or "v1.4.2 (105)" with the build shown.
    std::string text() const;

    // System font, semibold, monospaced digits.
    static constexpr double fontPointSize = 10;
    static constexpr double horizontalPadding = 7;
    static constexpr double verticalPadding = 2.5;
    // Drawn inside the capsule's edge.
    static constexpr double borderWidth = 1;
    static constexpr ZarnGlassTokens::Color textColor = ZarnGlassTokens::textSecondary;
    static constexpr ZarnGlassTokens::Color fillColor = ZarnGlassTokens::surface2;
    static constexpr ZarnGlassTokens::Color borderColor = ZarnGlassTokens::borderSubtle;
};
