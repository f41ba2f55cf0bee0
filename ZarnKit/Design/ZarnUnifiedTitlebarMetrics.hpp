#pragma once

// Where a window's own buttons lie over its content, in points from the window's left and top
// edges: the space a header leaves at its leading edge and a full-height sidebar at its top.
struct ZarnUnifiedTitlebarMetrics {
    double leadingClearance = 93;
    double trafficLightCenterY = 26;
    double trafficLightBottomY = 33;
    double sidebarTopClearance = 37;
    bool isFullScreen = false;

    bool operator==(const ZarnUnifiedTitlebarMetrics&) const = default;

    static constexpr double standardHeight = 52;
    static constexpr double fallbackLeadingClearance = 93;
    static constexpr double fullscreenLeadingMargin = 16;
    static constexpr double trafficLightGap = 14;
    static constexpr double sidebarTrafficLightVerticalGap = 14;

    // What views read before a window has reported a measurement.
    static constexpr ZarnUnifiedTitlebarMetrics environmentDefault() { return {}; }

    // Full screen: the leading margin everywhere and nothing below. Otherwise the measured
    // button edges, each non-positive value replaced by its fallback (93, 26, 23).
    static ZarnUnifiedTitlebarMetrics calculate(double trafficLightMaxX, double trafficLightCenterY,
                                                double trafficLightBottomY, bool isFullScreen,
                                                double fullscreenLeading, double gap, double sidebarVerticalGap);
};
