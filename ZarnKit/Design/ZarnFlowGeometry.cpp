/*
 * Measures and places children in wrapping rows with a running x, y and row height. The two passes
 * share no state, so a caller must give both the same sizes and spacings for the results to agree.
 */
#include "ZarnKit/Design/ZarnFlowGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZarnFlowGeometry {

Size measure(std::span<const Size> childSizes, std::optional<double> proposedWidth, double spacing,
             double lineSpacing) {
    const double maxRowWidth = proposedWidth.value_or(std::numeric_limits<double>::infinity());
    double x = 0;
    double rowHeight = 0;
    double y = 0;
    double widest = 0;
    for (const Size& child : childSizes) {
        double right = x + child.width;
        // For widths 60 and 50, spacing 10 and a limit of 100, the second child would end at 120
        // and wraps.
        if (x > 0 && right > maxRowWidth) {
            y += lineSpacing + rowHeight;
            rowHeight = 0;
            x = 0;
            right = child.width;
        }
        // Taken before spacing is added, so the gap after a row's last child never counts.
        widest = std::max(widest, right);
        x += child.width + spacing;
        rowHeight = std::max(rowHeight, child.height);
    }
    const bool finite = proposedWidth && std::isfinite(*proposedWidth);
    // The last row's height is added here, because y grows only on a wrap.
    return {finite ? *proposedWidth : widest, y + rowHeight};
}

std::vector<Point> place(std::span<const Size> childSizes, Rect bounds, double spacing, double lineSpacing) {
    std::vector<Point> origins;
    origins.reserve(childSizes.size());
    const double maxX = bounds.x + bounds.width;
    double x = bounds.x;
    double y = bounds.y;
    double rowHeight = 0;
    for (const Size& child : childSizes) {
        if (x > bounds.x && x + child.width > maxX + 0.5) {
            y += lineSpacing + rowHeight;
            x = bounds.x;
            rowHeight = 0;
        }
        origins.push_back({x, y});
        x += spacing + child.width;
        rowHeight = std::max(rowHeight, child.height);
    }
    return origins;
}

} // namespace ZarnFlowGeometry
