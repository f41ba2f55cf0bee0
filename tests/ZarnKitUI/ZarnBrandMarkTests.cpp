#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnBrandMarkGeometry.hpp"
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"

TEST(ZarnBrandMark, LockupRule) {
    const auto sorvikStyle = ZarnBrandMarkStyle::app(ZarnAppIdentity::sorvik);
    const struct {
        double size;
        ZarnBrandMarkStyle style;
        std::optional<bool> showSuiteMark;
        bool lockup;
    } cases[] = {
        {18, sorvikStyle, std::nullopt, true},
        {17.9, sorvikStyle, std::nullopt, false},
        {12, sorvikStyle, true, true},
        {64, sorvikStyle, false, false},
        {40, ZarnBrandMarkStyle::tindralSuite(), true, false},
        {40, ZarnBrandMarkStyle::tindralSuite(), std::nullopt, false},
        // The test program is no application of the table: no current app, no lockup.
        {40, ZarnBrandMarkStyle::currentApp(), true, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.size);
        const ZarnBrandMark mark(entry.size, entry.style, entry.showSuiteMark);
        EXPECT_EQ(mark.rendersSuiteLockup(), entry.lockup);
    }
    EXPECT_FALSE(ZarnBrandMark(40, ZarnBrandMarkStyle::currentApp(), true).shownApp().has_value());
}

TEST(ZarnBrandMark, LockupMetrics) {
    const struct {
        double size, suite, spacing, divider;
    } cases[] = {{20, 24, 5, 12}, {40, 48, 10, 25}, {10, 12, 5, 12}};
    for (const auto& [size, suite, spacing, divider] : cases) {
        SCOPED_TRACE(size);
        const ZarnBrandMark mark(size, ZarnBrandMarkStyle::app(ZarnAppIdentity::sorvik), true);
        EXPECT_EQ(ZarnBrandMark::suiteMarkSize(size), suite);
        EXPECT_EQ(mark.lockupSpacing(), spacing);
        EXPECT_EQ(mark.dividerHeight(), divider);
        EXPECT_EQ(mark.sizeHint(), QSize(int(suite + 2 * spacing + 1 + size), int(std::max({suite, divider, size}))));
    }
    EXPECT_EQ(ZarnBrandMark(40, ZarnBrandMarkStyle::tindralSuite(), true).sizeHint(), QSize(40, 40));
}

TEST(ZarnBrandMark, LockupShowsSuiteMarkDividerAndEmblem) {
    ZarnBrandMark mark(40, ZarnBrandMarkStyle::app(ZarnAppIdentity::sorvik), std::nullopt);
    mark.resize(mark.sizeHint());
    const QImage image = sorvik::test::renderWidget(mark);
    // Suite mark on the left (its left piece near x 8 of 48), the divider after a 10-point gap,
    // then the emblem's playhead in the middle of its square.
    EXPECT_GT(qAlpha(image.pixel(8, 23 + 45 * 48 / 64 - 24)), 200);
    const int divider = 48 + 10;
    EXPECT_NEAR(qAlpha(image.pixel(divider, 24)), int(0.24 * 255), 2);
    EXPECT_EQ(qAlpha(image.pixel(divider, 2)), 0);  // 25 points high, centred
    EXPECT_GT(qAlpha(image.pixel(divider + 1 + 10 + 19, 24)), 240);
}

TEST(ZarnBrandMark, SuiteMarkStretchesToItsRectangle) {
    const auto inkAt = [](const QImage& image, double boxX, double boxY) {
        return qAlpha(image.pixel(int(boxX * image.width() / 64), int(boxY * image.height() / 64)));
    };
    for (const QSize size : {QSize(128, 128), QSize(128, 48)}) {
        SCOPED_TRACE(size.height());
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ZarnBrandMark::paintSuiteMark(painter, QRectF(QPointF(), size));
        painter.end();
        EXPECT_GT(inkAt(image, 8, 45), 200);    // inside the left piece
        EXPECT_GT(inkAt(image, 40, 30), 200);   // inside the top right piece
        EXPECT_EQ(inkAt(image, 60, 10), 0);     // outside every piece
        EXPECT_EQ(inkAt(image, 24, 40), 0);
        const QColor top = QColor::fromRgba(image.pixel(int(32 * size.width() / 64), int(6 * size.height() / 64)));
        EXPECT_GT(top.blue(), 190);  // the silver fill
    }
    EXPECT_EQ(ZarnBrandMarkGeometry::allPieces.size(), 3u);
}
