#pragma once

// The minimum size of a desktop window on the screen it is on.
namespace ZarnDesktopWindowSizing {

struct Size {
    double width;
    double height;
    bool operator==(const Size&) const = default;
};

// The preferred minimum, capped by the screen's visible area less a margin (24 wide, 40 high);
// the cap itself never falls below 880 × 520.
Size resolveMinimumSize(double preferredMinWidth, double preferredMinHeight, double screenVisibleWidth,
                        double screenVisibleHeight);

} // namespace ZarnDesktopWindowSizing
