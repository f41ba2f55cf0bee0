#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "SorvikApp/Views/Mastering/VerticalEQSlider.hpp"
#include "SorvikApp/Views/Mastering/VerticalEQSliderGeometry.hpp"
#include "SupportUI/UITestSupport.hpp"

namespace {

namespace geometry = VerticalEQSliderGeometry;

TEST(VerticalEQSliderGeometry, PressHeightsMapToHalfUnitSteps) {
    struct Case {
        double y, lo, hi, height, expected;
    };
    const std::vector<Case> cases{
        {0, -12, 12, 86, 12},     {86, -12, 12, 86, -12},  {43, -12, 12, 86, 0},
        {10, -12, 12, 86, 9.0},   {-40, -12, 12, 86, 12},  {300, -12, 12, 86, -12},
        // Halves round away from zero: 3.25 is 3.5, -3.25 is -3.5.
        {1, 0, 6.5, 2, 3.5},      {1, -6.5, 0, 2, -3.5},
        // A fader without height still writes a value of the range.
        {0, -12, 12, 0, 12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(geometry::valueAt(c.y, c.lo, c.hi, c.height), c.expected)
            << "y " << c.y << " over " << c.lo << "..." << c.hi << " height " << c.height;
}

TEST(VerticalEQSliderGeometry, ThumbStaysInsideWhileBarFollowsTheValue) {
    // At 0 the bar has no height and the thumb sits on the zero line.
    EXPECT_DOUBLE_EQ(geometry::bar(0, -12, 12, 86).height, 0);
    EXPECT_DOUBLE_EQ(geometry::thumbCentre(0, -12, 12, 86), 43);
    // At the bounds the thumb's centre stays 5 points inside the edges.
    EXPECT_DOUBLE_EQ(geometry::thumbCentre(12, -12, 12, 86), 5);
    EXPECT_DOUBLE_EQ(geometry::thumbCentre(-12, -12, 12, 86), 81);
    // Upward from the middle for a boost, downward for a cut.
    EXPECT_DOUBLE_EQ(geometry::bar(6, -12, 12, 86).top, 21.5);
    EXPECT_DOUBLE_EQ(geometry::bar(6, -12, 12, 86).height, 21.5);
    EXPECT_DOUBLE_EQ(geometry::bar(-6, -12, 12, 86).top, 43);
    // A stored value beyond the range draws the bar past the edge; the thumb stays inside.
    EXPECT_DOUBLE_EQ(geometry::thumbPosition(18, -12, 12, 86), -21.5);
    EXPECT_DOUBLE_EQ(geometry::bar(18, -12, 12, 86).height, 64.5);
    EXPECT_DOUBLE_EQ(geometry::thumbCentre(18, -12, 12, 86), 5);
    // An empty range does not divide by zero.
    EXPECT_TRUE(std::isfinite(geometry::thumbPosition(3, 3, 3, 86)));
}

// A fader 86 points tall over -12...12 whose writes are kept, in order.
struct FaderRig {
    FaderRig() : fader({[this] { return value; }, [this](double v) { writes.push_back(v), value = v; }}, -12, 12, Qt::red) {
        fader.resize(20, 86);
        fader.show();
        sorvik::test::processUIEvents();
    }
    double value = 0;
    std::vector<double> writes;
    VerticalEQSlider fader;
};

TEST(VerticalEQSlider, PressDragAndDoubleClickWriteThroughTheBinding) {
    FaderRig rig;
    QTest::mousePress(&rig.fader, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&rig.fader, QPoint(10, 43));
    // Beyond the top edge the value stays at the top.
    QTest::mouseMove(&rig.fader, QPoint(10, -30));
    QTest::mouseRelease(&rig.fader, Qt::LeftButton, {}, QPoint(10, -30));
    EXPECT_EQ(rig.writes, (std::vector<double>{9.0, 0, 12}));

    // A press on the current value writes it again.
    rig.writes.clear();
    QTest::mouseClick(&rig.fader, Qt::LeftButton, {}, QPoint(10, 0));
    EXPECT_EQ(rig.writes, (std::vector<double>{12}));

    // A double click ends at 0, whatever its presses wrote on the way.
    rig.writes.clear();
    QTest::mouseDClick(&rig.fader, Qt::LeftButton, {}, QPoint(10, 80));
    ASSERT_FALSE(rig.writes.empty());
    EXPECT_EQ(rig.writes.back(), 0);
    EXPECT_EQ(rig.value, 0);
}

} // namespace
