/*
 * Checks row wrapping through two calls: measure turns child sizes and an optional width into a
 * total size, and place turns children and a bounds rectangle into origins. The last two arguments
 * of both are the gap between children and the gap between rows. The two calls tolerate different
 * overshoots, so at some widths they disagree on the number of rows.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "ZarnKit/Design/ZarnFlowGeometry.hpp"

using ZarnFlowGeometry::Point;
using ZarnFlowGeometry::Size;

TEST(ZarnFlowGeometry, MeasuresRowsForATableOfWidths) {
    const std::vector<Size> chips{{50, 20}, {50, 30}, {50, 24}};
    const struct {
        std::optional<double> width;
        Size expected;
    } cases[] = {
        {std::nullopt, {170, 30}},  // one unbounded row: right edges 50, 110, 170
        {170, {170, 30}},           // exactly fits
        {169, {169, 30 + 6 + 24}},  // the third wraps by one point
        {109.5, {109.5, 20 + 6 + 30 + 6 + 24}},  // the second overshoots by half a point
        {100, {100, 20 + 6 + 30 + 6 + 24}},  // one per row
        {10, {10, 20 + 6 + 30 + 6 + 24}},    // narrower than any child: still one per row
        {std::numeric_limits<double>::infinity(), {170, 30}},
    };
    for (const auto& [width, expected] : cases) {
        SCOPED_TRACE(width ? *width : -1);
        // A finite width comes back as the measured width, even 10 for children 50 wide. Without
        // one, or at infinity, the row itself counts: 50 + 10 + 50 + 10 + 50 = 170.
        EXPECT_EQ(ZarnFlowGeometry::measure(chips, width, 10, 6), expected);
    }
}

TEST(ZarnFlowGeometry, EmptyLayoutMeasuresNothingOrTheProposedWidth) {
    EXPECT_EQ(ZarnFlowGeometry::measure({}, std::nullopt, 10, 6), (Size{0, 0}));
    EXPECT_EQ(ZarnFlowGeometry::measure({}, 240, 10, 6), (Size{240, 0}));
    EXPECT_TRUE(ZarnFlowGeometry::place({}, {0, 0, 100, 100}, 10, 6).empty());
}

TEST(ZarnFlowGeometry, OversizedFirstChildStaysInItsRowAndTheNextWraps) {
    const std::vector<Size> children{{300, 20}, {40, 10}};
    // The first child overflows 100 on its own, yet no empty row precedes it.
    EXPECT_EQ(ZarnFlowGeometry::measure(children, 100, 8, 4), (Size{100, 20 + 4 + 10}));
    const auto origins = ZarnFlowGeometry::place(children, {5, 7, 100, 50}, 8, 4);
    EXPECT_EQ(origins, (std::vector<Point>{{5, 7}, {5, 7 + 20 + 4}}));
}

TEST(ZarnFlowGeometry, PlacesFromTheBoundsOriginAndWrapsUnderTheTallestOfTheRow) {
    const std::vector<Size> chips{{50, 20}, {50, 30}, {50, 24}};
    // The right limit is 10 + 170 = 180, which the third chip, spanning 130 to 180, just meets.
    EXPECT_EQ(ZarnFlowGeometry::place(chips, {10, 20, 170, 100}, 10, 6),
              (std::vector<Point>{{10, 20}, {70, 20}, {130, 20}}));
    EXPECT_EQ(ZarnFlowGeometry::place(chips, {10, 20, 160, 100}, 10, 6),
              (std::vector<Point>{{10, 20}, {70, 20}, {10, 20 + 30 + 6}}));
}

TEST(ZarnFlowGeometry, PlacingForgivesHalfAPointThatMeasuringCounts) {
    const std::vector<Size> chips{{50, 20}, {50, 30}, {50, 24}};
    for (double overshoot : {0.25, 0.5}) {
        SCOPED_TRACE(overshoot);
        const double width = 170 - overshoot;
        EXPECT_EQ(ZarnFlowGeometry::measure(chips, width, 10, 6).height, 30 + 6 + 24);
        EXPECT_EQ(ZarnFlowGeometry::place(chips, {0, 0, width, 100}, 10, 6)[2], (Point{120, 0}));
    }
    // The third chip now ends 0.6 past the width, so it wraps to y = 30 + 6.
    EXPECT_EQ(ZarnFlowGeometry::place(chips, {0, 0, 169.4, 100}, 10, 6)[2], (Point{0, 36}));
}
