#pragma once

// Where a floating panel opens, in screen coordinates with y growing downwards.
namespace ZarnFloatingPanelPlacement {

struct Point {
    double x;
    double y;
    bool operator==(const Point&) const = default;
};

// 40 points above the centre of the visible area, its lower edge never closer than 24 points
// to the area's bottom.
Point centeredOrigin(double visibleX, double visibleY, double visibleWidth, double visibleHeight, double panelWidth,
                     double panelHeight);

} // namespace ZarnFloatingPanelPlacement
