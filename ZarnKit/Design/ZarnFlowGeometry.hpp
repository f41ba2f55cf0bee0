#pragma once

#include <optional>
#include <span>
#include <vector>

// The wrapping row layout's geometry, apart from any widget: children laid left to right,
// wrapping to a new row when the next one would overshoot the width.
namespace ZarnFlowGeometry {

struct Size {
    double width = 0;
    double height = 0;
    constexpr bool operator==(const Size&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The size the children need for a proposed width (none: unbounded). A finite proposal is
// claimed whole; a row's first child never wraps, however wide.
Size measure(std::span<const Size> childSizes, std::optional<double> proposedWidth, double spacing,
             double lineSpacing);

// The top-left corner of each child within `bounds`. Placing forgives an overshoot of up to half
// a point, so a child that measuring wraps by a hair stays in its row here.
std::vector<Point> place(std::span<const Size> childSizes, Rect bounds, double spacing, double lineSpacing);

} // namespace ZarnFlowGeometry
