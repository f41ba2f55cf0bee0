/*
 * Renders a ZarnOverlayScrollBar next to a plain QScrollBar and compares the two pictures pixel by
 * pixel. Both bars get the same range, value, size and style sheet, and every later change is made
 * to both before they are compared again. The bar's draw counter tells whether a repaint drew
 * anything or reused what was there.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Controls/ZarnOverlayScrollBar.hpp"

namespace {

template <typename Bar>
void setUp(Bar& bar, int value) {
    // With a range of 900 and a page step of 300 the handle takes 300 / (900 + 300), a quarter of
    // the groove, which leaves it room to move visibly between 120 and 700.
    bar.setStyleSheet(ZarnKitViewParts::scrollBarStyleSheet());
    bar.setRange(0, 900);
    bar.setPageStep(300);
    bar.setValue(value);
    bar.resize(400, 10);
}


} // namespace

TEST(ZarnOverlayScrollBar, LooksLikeQtsOwnAndDrawsAgainOnlyWhenItChanges) {
    ZarnOverlayScrollBar bar(Qt::Horizontal);
    QScrollBar plain(Qt::Horizontal);
    setUp(bar, 120);
    setUp(plain, 120);
    const QImage first = sorvik::test::renderWidget(bar);
    EXPECT_LE(sorvik::test::largestDifference(first, sorvik::test::renderWidget(plain)), 1);
    // Read after the first render, so the loop is measured against however many draws that render
    // took.
    const int draws = bar.drawCount();
    // Repaints of what lies beneath copy the kept picture.
    for (int repaint = 0; repaint < 5; ++repaint) sorvik::test::renderWidget(bar);
    EXPECT_EQ(bar.drawCount(), draws);

    // Scrolled, resized or restyled, it is drawn afresh and still matches.
    bar.setValue(700);
    plain.setValue(700);
    const QImage scrolled = sorvik::test::renderWidget(bar);
    EXPECT_NE(scrolled, first);
    EXPECT_LE(sorvik::test::largestDifference(scrolled, sorvik::test::renderWidget(plain)), 1);
    bar.resize(300, 10);
    plain.resize(300, 10);
    EXPECT_LE(sorvik::test::largestDifference(sorvik::test::renderWidget(bar), sorvik::test::renderWidget(plain)), 1);
    const QString red = QStringLiteral("QScrollBar::handle { background: red; }");
    bar.setStyleSheet(red);
    plain.setStyleSheet(red);
    EXPECT_LE(sorvik::test::largestDifference(sorvik::test::renderWidget(bar), sorvik::test::renderWidget(plain)), 1);
}
