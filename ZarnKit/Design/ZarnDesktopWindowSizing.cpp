/*
 * Holds a window's preferred minimum size to what the screen can show.
 */
#include "ZarnKit/Design/ZarnDesktopWindowSizing.hpp"

#include <algorithm>
#include <cmath>

namespace ZarnDesktopWindowSizing {

Size resolveMinimumSize(double preferredMinWidth, double preferredMinHeight, double screenVisibleWidth,
                        double screenVisibleHeight) {
    // A 900-wide screen gives 876, raised to 880: a preferred 1000 becomes 880, a preferred 600
    // stays.
    const double widthLimit = std::max(std::floor(screenVisibleWidth - 24), 880.0);
    const double heightLimit = std::max(std::floor(screenVisibleHeight - 40), 520.0);
    return {std::min(widthLimit, preferredMinWidth), std::min(heightLimit, preferredMinHeight)};
}

} // namespace ZarnDesktopWindowSizing
