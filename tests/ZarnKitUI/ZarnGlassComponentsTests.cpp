/*
 * Checks the glass controls by their pixels, sizes and clicks. Widgets are drawn onto an image
 * filled with a known dark colour, and the samples are compared with colours computed by the same
 * blending rule, so a wrong opacity shows up as a wrong number. Red is the channel mostly
 * compared, since white over the dark backdrop raises it clearly. Button presses that ease in need
 * a wait before their final look can be sampled. The layout and font tests compare exact numbers,
 * which depend on fixed font families and on one point being one pixel.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Controls/ZarnFlowLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassInputField.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Controls/ZarnToastBanner.hpp"

using sorvik::test::averageColor;
using sorvik::test::fractionOfColor;
using sorvik::test::processUIEvents;

namespace {

const QColor backdrop(24, 26, 34);

// DrawChildren without DrawWindowBackground keeps Qt from painting the window's own background
// first. Translucent parts therefore blend with the given colour, which is what the expected
// values assume.
QImage renderOver(QWidget& widget, const QColor& background = backdrop) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// `color` at `alpha` over the backdrop, as the painter composes it.
QColor over(const QColor& color, double alpha, const QColor& background = backdrop) {
    // Rounds each channel as bottom + (top - bottom) * alpha. White at 0.96 over a red of 24 gives
    // 24 + 231 * 0.96 = 245.76, so 246.
    const auto mix = [&](int top, int bottom) { return int(std::lround(bottom + (top - bottom) * alpha)); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

void waitForAnimations() { QTest::qWait(220); }

// The columns whose middle row differs from the backdrop: the drawn body's extent.
std::pair<int, int> drawnColumns(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const int row = pixels.height() / 2;
    // Both stay -1 if no column stands out. The result is inclusive at both ends, and a red
    // difference of 30 or less, such as a faint edge, does not count as drawn.
    int first = -1, last = -1;
    for (int x = 0; x < pixels.width(); ++x) {
        const QColor color = pixels.pixelColor(x, row);
        if (std::abs(color.red() - backdrop.red()) > 30) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

} // namespace

TEST(ZarnGlassCard, PadsItsContentOnATranslucentSurfaceWithASubtleBorder) {
    auto* content = new QWidget;
    // The padding of 14 comes off both sides: 200 - 28 = 172 wide and 120 - 28 = 92 high.
    ZarnGlassCard card(14, 12, content);
    card.resize(200, 120);
    card.show();
    processUIEvents();
    EXPECT_EQ(content->geometry(), QRect(14, 14, 172, 92));

    const QImage image = renderOver(card);
    const QColor white(255, 255, 255);

    auto* rows = new QVBoxLayout;
    auto* row = new QWidget;
    rows->addWidget(row);
    ZarnGlassCard laidOut(10, 8, rows);
    laidOut.resize(100, 60);
    laidOut.show();
    processUIEvents();
    // A widget's geometry is relative to its parent, so the parent's position is added to get
    // coordinates within the card.
    EXPECT_EQ(row->geometry().translated(row->parentWidget()->pos()), QRect(10, 10, 80, 40));
    EXPECT_GT(fractionOfColor(image, QRect(60, 40, 80, 40), over(white, ZarnGlassTokens::surface1.alpha), 1), 0.99);
    // The left edge carries the border over the fill; the corner itself stays clear.
    const QColor edge = averageColor(image, QRect(0, 50, 1, 20));
    // The border is blended over the fill, not over the bare backdrop: red goes from 24 to 38 at
    // 0.06, then to 68 at 0.14.
    EXPECT_NEAR(edge.red(), over(white, 0.14, over(white, 0.06)).red(), 2);
    EXPECT_EQ(QColor(image.pixel(0, 0)), backdrop);
}

TEST(ZarnButtonStyles, PressedPrimaryShrinksTo98PercentWithADimmerFill) {
    // The label is empty so that the sample at the centre meets the fill and no glyph.
    ZarnButton button(QString(), ZarnPrimaryButtonStyle{});
    button.resize(200, 40);
    button.show();
    processUIEvents();
    QEvent leave(QEvent::Leave);  // the offscreen pointer may rest on the button
    QCoreApplication::sendEvent(&button, &leave);
    const QImage rest = renderOver(button);
    EXPECT_EQ(drawnColumns(rest), std::make_pair(0, 199));
    EXPECT_NEAR(QColor(rest.pixel(100, 20)).red(), over(Qt::white, 0.96).red(), 1);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_LT(button.pressAmount(), 1.0);  // it eases in
    waitForAnimations();
    EXPECT_DOUBLE_EQ(button.pressAmount(), 1.0);
    const QImage pressed = renderOver(button);
    // The body shrinks about its centre: 200 * 0.98 = 196 columns, with 2 left free on each side,
    // so 2 to 197 inclusive.
    EXPECT_EQ(drawnColumns(pressed), std::make_pair(2, 197));  // 196 of 200 points wide
    EXPECT_NEAR(QColor(pressed.pixel(100, 20)).red(), over(Qt::white, 0.82).red(), 1);

    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(100, 20));
    waitForAnimations();
    EXPECT_DOUBLE_EQ(button.pressAmount(), 0.0);
}

TEST(ZarnButtonStyles, PressedGlassButtonFadesAtOnceAtFullSize) {
    for (bool active : {false, true}) {
        SCOPED_TRACE(active);
        ZarnButton button(QString(), ZarnGlassButtonStyle{active});
        button.resize(120, 30);
        button.show();
        processUIEvents();
        const double fill = active ? ZarnGlassTokens::surface3.alpha : ZarnGlassTokens::surface2.alpha;
        EXPECT_NEAR(QColor(renderOver(button).pixel(60, 15)).red(), over(Qt::white, fill).red(), 1);

        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 15));
        // Unlike the primary style, this one reaches its full press amount without easing, so the
        // picture can be taken without a wait.
        EXPECT_DOUBLE_EQ(button.pressAmount(), 1.0);
        const QImage pressed = renderOver(button);
        EXPECT_NEAR(QColor(pressed.pixel(60, 15)).red(), over(Qt::white, fill * 0.78).red(), 1);
        const QColor border = QColor(pressed.pixel(0, 15));
        EXPECT_GT(border.red(), backdrop.red() + 5);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 15));
    }
}

TEST(ZarnButtonStyles, ActiveGlassButtonHasTheStrongerBorderAndRestyling) {
    ZarnButton button("Chip", ZarnGlassButtonStyle{false});
    button.resize(100, 30);
    const int inactiveBorder = QColor(renderOver(button).pixel(0, 15)).red();
    button.setButtonStyle(ZarnGlassButtonStyle{true});
    const int activeBorder = QColor(renderOver(button).pixel(0, 15)).red();
    EXPECT_GT(activeBorder, inactiveBorder + 10);
}

TEST(ZarnButtonStyles, OnlyTheRoundedShapeTakesClicks) {
    ZarnButton button("Go", ZarnGlassButtonStyle{false});
    button.resize(100, 30);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // outside the rounded corner
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(clicks.count(), 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(ZarnButtonStyles, SizeFollowsTheLabelAndPadding) {
    ZarnButton primary("Export", ZarnPrimaryButtonStyle{});
    ZarnButton glass("Export", ZarnGlassButtonStyle{false});
    // The metrics must use the font that the button draws with, or the sums drift. The primary
    // style adds 28 to the text's width and 14 to its height, and fractions round up so that the
    // label is not cut.
    const QFontMetricsF primaryMetrics(ZarnFonts::system(13, QFont::DemiBold));
    EXPECT_EQ(primary.sizeHint().width(), int(std::ceil(primaryMetrics.horizontalAdvance("Export") + 28)));
    EXPECT_EQ(primary.sizeHint().height(), int(std::ceil(primaryMetrics.height() + 14)));
    const QFontMetricsF glassMetrics(ZarnFonts::system(12.5, QFont::Medium));
    EXPECT_EQ(glass.sizeHint().height(), int(std::ceil(glassMetrics.height() + 12)));
    glass.setSymbol("mic.fill");
    EXPECT_GT(glass.sizeHint().width(), int(std::ceil(glassMetrics.horizontalAdvance("Export") + 22 + 6)));
}

TEST(ZarnToastBanner, ShowsTheStatusSymbolInItsColour) {
    for (bool isError : {true, false}) {
        SCOPED_TRACE(isError);
        ZarnToastBanner toast("Saved", isError);
        toast.resize(toast.sizeHint());
        const QImage image = renderOver(toast);
        const QRect capsule = toast.capsuleRect();
        // Covers the symbol's place at the start of the capsule and stops before the text, whose
        // colour would distort the shares measured below.
        const QRect symbolArea(capsule.left() + 14, capsule.top(), 20, capsule.height());
        const QColor expected = zarnQColor(isError ? ZarnGlassTokens::warning : ZarnGlassTokens::success);
        const QColor other = zarnQColor(isError ? ZarnGlassTokens::success : ZarnGlassTokens::warning);
        EXPECT_GT(fractionOfColor(image, symbolArea, expected, 12), 0.08);
        EXPECT_EQ(fractionOfColor(image, symbolArea, other, 12), 0.0);
        // The capsule is near black; the shadow darkens the backdrop below it.
        EXPECT_LT(QColor(image.pixel(capsule.right() - 6, capsule.center().y())).red(), 12);
        const QColor belowShadow(image.pixel(capsule.center().x(), capsule.bottom() + 5));
        EXPECT_LT(belowShadow.blue(), backdrop.blue());
    }
}

TEST(ZarnToastBanner, ClicksPassThroughToTheViewBeneath) {
    QWidget window;
    window.resize(300, 120);
    auto* below = new ZarnButton("Beneath", ZarnGlassButtonStyle{false}, &window);
    below->setGeometry(0, 0, 300, 120);
    // Created after the button, so it is stacked above it and would take the click if it accepted
    // mouse input.
    auto* toast = new ZarnToastBanner("Chapters exported", false, &window);
    toast->setGeometry(QRect(QPoint(20, 20), toast->sizeHint()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(below, &QAbstractButton::clicked);
    const QPoint onToast = toast->geometry().center();
    EXPECT_EQ(window.childAt(onToast), below);
    // Sent to the native window, not to a widget, so that Qt itself looks up the target under the
    // point. This is why the window has to be exposed first.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onToast);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(ZarnFlowLayout, WrapsItsChildrenAndAnswersHeightForWidth) {
    QWidget container;
    auto* layout = new ZarnFlowLayout(10, 6, &container);
    std::vector<QWidget*> chips;
    for (int height : {20, 30, 24}) {
        auto* chip = new QWidget;
        chip->setFixedSize(50, height);
        layout->addWidget(chip);
        chips.push_back(chip);
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    // In one row the chips need 3 * 50 plus two gaps of 10, so 170, and the tallest sets the
    // height of 30.
    EXPECT_EQ(layout->sizeHint(), QSize(170, 30));
    EXPECT_EQ(layout->heightForWidth(170), 30);
    // One point less pushes the third chip to a second row: 30 for the first, a gap of 6 and 24
    // for the chip make 60.
    EXPECT_EQ(layout->heightForWidth(169), 60);
    container.resize(160, 80);
    container.show();
    processUIEvents();
    EXPECT_EQ(chips[0]->geometry(), QRect(0, 0, 50, 20));
    EXPECT_EQ(chips[1]->geometry(), QRect(60, 0, 50, 30));
    EXPECT_EQ(chips[2]->geometry(), QRect(0, 36, 50, 24));
    chips[1]->hide();
    processUIEvents();
    // The third chip moves back to the first row. The hidden one takes no width, but the gaps on
    // both sides of it remain: 50 + 10 + 0 + 10 = 70.
    EXPECT_EQ(chips[2]->geometry().topLeft(), QPoint(70, 0));
}

TEST(ZarnGlassInputField, DrawsTheGlassFieldAndPadsTheText) {
    QLineEdit field;
    zarnGlassInputField(&field, 8, 10, 7);
    field.resize(200, 34);
    EXPECT_FALSE(field.hasFrame());
    EXPECT_EQ(field.textMargins(), QMargins(10, 7, 10, 7));
    EXPECT_EQ(QFontInfo(field.font()).family(), "DejaVu Sans");
    EXPECT_EQ(field.palette().color(QPalette::Text), zarnQColor(ZarnGlassTokens::textPrimary));
    const QImage image = renderOver(field);
    // The field holds no text, so this inner area shows the plain fill.
    EXPECT_GT(fractionOfColor(image, QRect(60, 10, 80, 14), over(Qt::white, 0.10), 1), 0.99);
    EXPECT_EQ(QColor(image.pixel(0, 0)), backdrop);
}

TEST(ZarnFonts, FixedFamiliesUnderTheOffscreenPlatformAndOnePointPerPixel) {
    EXPECT_EQ(QFontInfo(ZarnFonts::system(13)).family(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(ZarnFonts::monospaced(10)).family(), "DejaVu Sans Mono");
    EXPECT_TRUE(QFontInfo(ZarnFonts::monospaced(10)).fixedPitch());
    // The size given is taken as pixels, so 13 stays 13 whatever the screen's resolution. The size
    // checks of the other tests rely on this.
    EXPECT_EQ(QFontInfo(ZarnFonts::system(13)).pixelSize(), 13);
    EXPECT_EQ(QFontInfo(ZarnFonts::callout()).pixelSize(), 12);
    EXPECT_GT(QFontInfo(ZarnFonts::system(13, QFont::DemiBold)).weight(), QFont::Normal);
}
