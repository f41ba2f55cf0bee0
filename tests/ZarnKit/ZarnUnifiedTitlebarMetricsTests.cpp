/*
 * Table-driven checks of two pure layout calculations, the title bar metrics and the smallest
 * window size. Both take plain numbers and return a comparable value, so each row needs no window
 * or screen.
 */
#include <vector>

#include <gtest/gtest.h>

#include "ZarnKit/Design/ZarnDesktopWindowSizing.hpp"
#include "ZarnKit/Design/ZarnUnifiedTitlebarMetrics.hpp"

TEST(ZarnUnifiedTitlebarMetrics, CalculateUsesTheButtonsOrTheirFallbacks) {
    struct Row {
        double maxX, centerY, bottomY;
        bool fullScreen;
        ZarnUnifiedTitlebarMetrics expected;
    };
    // Padding is added and the result rounded up: 70.2 + 14 gives 85 and 28.5 + 14 gives 43. Zero
    // or negative inputs are replaced one by one, so the last row keeps its measured edges and
    // falls back for the centre alone.
    const std::vector<Row> rows{
        {70.2, 19, 28, false, {85, 19, 28, 42, false}},
        {0, 0, 0, false, {93, 26, 23, 37, false}},
        {-4, -1, -2, false, {93, 26, 23, 37, false}},
        {70, 19, 28, true, {16, 26, 0, 16, true}},
        {68, 0, 28.5, false, {82, 26, 28.5, 43, false}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZarnUnifiedTitlebarMetrics::calculate(row.maxX, row.centerY, row.bottomY, row.fullScreen, 16, 14, 14),
                  row.expected)
            << row.maxX << " " << row.bottomY;
    }
    EXPECT_EQ(ZarnUnifiedTitlebarMetrics::environmentDefault(), (ZarnUnifiedTitlebarMetrics{93, 26, 33, 37, false}));
}

TEST(ZarnDesktopWindowSizing, PreferredMinimumIsCappedByTheScreenButTheCapHasAFloor) {
    struct Row {
        double preferredWidth, preferredHeight, screenWidth, screenHeight;
        ZarnDesktopWindowSizing::Size expected;
    };
    // The cap is the screen less 24 by 40, rounded down: 1440.7 gives 1416. On 800 by 500 the cap
    // would be 776 by 460 and is raised to 880 by 520. A smaller preferred size is never enlarged.
    const std::vector<Row> rows{
        {1200, 800, 1440, 900, {1200, 800}},
        {1200, 800, 800, 500, {880, 520}},
        {600, 400, 800, 500, {600, 400}},
        {600, 400, 3000, 2000, {600, 400}},
        {1500, 900, 1440.7, 900.9, {1416, 860}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZarnDesktopWindowSizing::resolveMinimumSize(row.preferredWidth, row.preferredHeight,
                                                              row.screenWidth, row.screenHeight),
                  row.expected)
            << row.preferredWidth << "x" << row.preferredHeight << " on " << row.screenWidth;
    }
}
