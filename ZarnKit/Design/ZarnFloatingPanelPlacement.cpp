/*
 * Centres a panel horizontally and lifts it above the vertical centre.
 */
#include "ZarnKit/Design/ZarnFloatingPanelPlacement.hpp"

#include <algorithm>

namespace ZarnFloatingPanelPlacement {

Point centeredOrigin(double visibleX, double visibleY, double visibleWidth, double visibleHeight, double panelWidth,
                     double panelHeight) {
    const double midX = visibleX + visibleWidth / 2;
    const double midY = visibleY + visibleHeight / 2;
    const double bottom = visibleY + visibleHeight;
    // The second term wins only when the panel is over 32 points taller than the area.
    return {midX - panelWidth / 2, std::min(midY - panelHeight / 2 - 40, bottom - 24 - panelHeight)};
}

} // namespace ZarnFloatingPanelPlacement
