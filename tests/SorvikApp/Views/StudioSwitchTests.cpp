#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "SorvikApp/Views/Controls/StudioSwitch.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"

namespace {

const QColor tint(255, 110, 90);

// Where a person would press: the capsule, and (when titled) the title.
std::vector<QPoint> pressPoints(const StudioSwitch& widget) {
    std::vector<QPoint> points{widget.trackRect().center().toPoint()};
    if (!widget.text().isEmpty()) points.emplace_back(4, widget.height() / 2);
    return points;
}

TEST(StudioSwitch, BothSizesFlipOnAClickAnywhereReportTheStateAndSetOnStaysQuiet) {
    for (const StudioSwitch::Size size : {StudioSwitch::Size::mini, StudioSwitch::Size::row}) {
        SCOPED_TRACE(size == StudioSwitch::Size::mini ? "mini" : "row");
        StudioSwitch widget(tint, size);
        widget.setTitle("Overlay", ZarnFonts::system(11), Qt::white);
        widget.resize(size == StudioSwitch::Size::mini ? widget.sizeHint() : QSize(260, widget.sizeHint().height()));
        widget.show();
        sorvik::test::processUIEvents();
        std::vector<bool> reported;
        widget.onToggled = [&](bool on) { reported.push_back(on); };
        QSignalSpy toggled(&widget, &QAbstractButton::toggled);

        widget.setOn(true);
        EXPECT_TRUE(widget.isOn());
        EXPECT_TRUE(reported.empty());
        EXPECT_EQ(toggled.count(), 0);

        for (const QPoint& point : pressPoints(widget)) {
            const bool before = widget.isOn();
            QTest::mouseClick(&widget, Qt::LeftButton, {}, point);
            EXPECT_EQ(widget.isOn(), !before);
        }
        EXPECT_EQ(reported, (std::vector<bool>{false, true}));
        EXPECT_EQ(toggled.count(), 2);

        widget.setEnabled(false);
        QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.trackRect().center().toPoint());
        EXPECT_TRUE(widget.isOn()) << "a disabled switch ignores clicks";
    }
}

TEST(StudioSwitch, TheMiniSitsAfterItsTitleAndTheRowsCapsuleOnTheTrailingEdgeFilledWhileOn) {
    StudioSwitch mini(tint);
    EXPECT_EQ(mini.sizeHint(), QSize(24, 14));
    mini.setTitle("Overlay", ZarnFonts::system(10), Qt::white);
    mini.resize(mini.sizeHint());
    EXPECT_GT(mini.sizeHint().width(), 24 + 6);
    EXPECT_EQ(mini.trackRect().right(), mini.width());
    EXPECT_EQ(mini.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    StudioSwitch row(tint, StudioSwitch::Size::row);
    row.setText("Hide Taskbar Icon");
    row.resize(400, row.sizeHint().height());
    EXPECT_EQ(row.trackRect().size(), QSizeF(34, 20));
    EXPECT_EQ(row.trackRect().right(), 399);
    EXPECT_EQ(row.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_LT(row.minimumSizeHint().width(), row.sizeHint().width()) << "a long title elides";

    for (StudioSwitch* widget : {&mini, &row}) {
        const QRect track = widget->trackRect().toAlignedRect();
        widget->setOn(false);
        EXPECT_LT(sorvik::test::fractionOfColor(sorvik::test::renderWidget(*widget), track, tint, 24), 0.05);
        widget->setOn(true);
        EXPECT_GT(sorvik::test::fractionOfColor(sorvik::test::renderWidget(*widget), track, tint, 24), 0.25);
    }
}

// A row short of room wraps its title, so the end of it (a target, a unit) stays in sight, and
// takes the height of two lines; only beyond two lines is it elided.
TEST(StudioSwitch, TheRowsTitleWrapsOntoASecondLineBeforeItElides) {
    StudioSwitch row(tint, StudioSwitch::Size::row);
    row.setTitle("Apply Master FX Chain & Loudness Normalization (-16.0 LUFS)", ZarnFonts::system(13), Qt::white);
    const int oneLine = row.heightForWidth(900);
    EXPECT_EQ(row.titleLines(900), QStringList{row.text()});
    const QStringList two = row.titleLines(330);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two.join(' '), row.text());
    EXPECT_GT(row.heightForWidth(330), oneLine);
    const QStringList tight = row.titleLines(150);
    ASSERT_EQ(tight.size(), 2);
    EXPECT_TRUE(tight.back().endsWith(QStringLiteral("…")));

    StudioSwitch mini(tint);
    mini.setTitle("Overlay", ZarnFonts::system(10), Qt::white);
    EXPECT_EQ(mini.titleLines(mini.sizeHint().width()), QStringList{"Overlay"}) << "a mini at its size is not elided";
}

} // namespace
