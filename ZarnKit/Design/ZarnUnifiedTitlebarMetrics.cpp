/*
 * Converts measured window-button edges into header and sidebar clearances, with fixed values for
 * full screen and for missing measurements.
 */
#include "ZarnKit/Design/ZarnUnifiedTitlebarMetrics.hpp"

#include <cmath>

ZarnUnifiedTitlebarMetrics ZarnUnifiedTitlebarMetrics::calculate(double trafficLightMaxX, double trafficLightCenterY,
                                                                 double trafficLightBottomY, bool isFullScreen,
                                                                 double fullscreenLeading, double gap,
                                                                 double sidebarVerticalGap) {
    if (isFullScreen) return {fullscreenLeading, 26, 0, fullscreenLeading, true};
    // Rounded up so that the gap does not shrink below the request: an edge at 78.5 plus a gap of
    // 14 gives 93.
    const double leading = trafficLightMaxX > 0 ? std::ceil(trafficLightMaxX + gap) : fallbackLeadingClearance;
    const double center = trafficLightCenterY > 0 ? trafficLightCenterY : 26;
    const double bottom = trafficLightBottomY > 0 ? trafficLightBottomY : 23;
    return {leading, center, bottom, std::ceil(bottom + sidebarVerticalGap), false};
}
