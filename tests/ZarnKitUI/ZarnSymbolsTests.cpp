/*
 * Checks a registry that maps symbol names to vector paths and draws them as images and icons. One
 * loop goes through all registered names and tests bounds, ink and uniqueness, so a newly added
 * symbol is covered without a new test. Other tests look at cut-outs, replaced and unknown names,
 * and the disabled state of icons.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <set>
#include <string>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbolDrawing.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using sorvik::test::fractionOfColor;

namespace {

// The constructor registers the symbol during static initialisation, before any test runs.
const ZarnSymbols::Registration testSymbols{
    {"test.square", [] { return ZarnSymbolDrawing::roundedRect(QRectF(4, 4, 16, 16), 0); }},
};

// Gives the share of the picture that is not fully transparent, so soft edge pixels count as ink
// too. A 16 by 16 square on the canvas of 24 covers (16 / 24)², about 0.44.
double inkOf(std::string_view name) {
    const QImage image = ZarnSymbols::image(name, 48, Qt::white);
    return 1.0 - fractionOfColor(image, image.rect(), QColor(0, 0, 0, 0), 0);
}

} // namespace

TEST(ZarnSymbols, EveryBuiltInSymbolDrawsInsideItsCanvas) {
    const auto names = ZarnSymbols::names();
    for (const char* name : {"ladybug.fill", "sparkles", "waveform", "play.fill", "mic.fill",
                             "exclamationmark.triangle.fill", "checkmark.circle.fill", "lightbulb.fill",
                             "bubble.left.and.bubble.right.fill"}) {
        EXPECT_TRUE(ZarnSymbols::contains(name)) << name;
    }
    std::set<QByteArray> drawings;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const QPainterPath path = ZarnSymbols::path(name);
        ASSERT_FALSE(path.isEmpty());
        const QRectF bounds = path.boundingRect();
        EXPECT_GE(bounds.left(), 0.0);
        EXPECT_GE(bounds.top(), 0.0);
        EXPECT_LE(bounds.right(), ZarnSymbols::canvasSize);
        EXPECT_LE(bounds.bottom(), ZarnSymbols::canvasSize);
        const double ink = inkOf(name);
        // The two limits catch symbols that are almost blank and symbols that fill nearly the
        // whole canvas.
        EXPECT_GT(ink, 0.03);
        EXPECT_LT(ink, 0.85);
        const QImage image = ZarnSymbols::image(name, 24, Qt::white);
        // QByteArray copies the pixels, so the entry outlives the image. Equal drawings collapse
        // into one entry, which makes the set smaller than the list of names.
        drawings.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
    }
    EXPECT_EQ(drawings.size(), names.size()) << "two names share one drawing";
}

TEST(ZarnSymbols, CutOutsStayOpen) {
    // The check mark is cut out of the disc: its centre shows what lies beneath.
    const QImage image = ZarnSymbols::image("checkmark.circle.fill", 48, Qt::white);
    EXPECT_EQ(QColor::fromRgba(image.pixel(24, 10)).alpha(), 255);          // the disc, above the check
    EXPECT_EQ(QColor::fromRgba(image.pixel(21, 31)).alpha(), 0);            // the check's corner
    const QPainterPath path = ZarnSymbols::path("checkmark.circle.fill");
    // The same spot as the transparent pixel above: at 48 pixels for 24 units, pixel (21, 31) lies
    // at about (10.5, 15.5), and this point is (10.6, 15.6).
    EXPECT_FALSE(path.contains(QPointF(12 - 1.4, 12 + 3.6)));  // on the check's stroke
    EXPECT_TRUE(path.contains(QPointF(12, 5)));
}

TEST(ZarnSymbols, RegistrationsAddAndReplaceAndUnknownNamesDrawAPlaceholder) {
    EXPECT_TRUE(ZarnSymbols::contains("test.square"));
    EXPECT_EQ(ZarnSymbols::path("test.square").boundingRect(), QRectF(4, 4, 16, 16));
    ZarnSymbols::add("test.replaced", [] { return ZarnSymbolDrawing::roundedRect(QRectF(4, 4, 16, 16), 0); });
    EXPECT_EQ(ZarnSymbols::path("test.replaced").boundingRect(), QRectF(4, 4, 16, 16));
    ZarnSymbols::add("test.replaced", [] { return ZarnSymbolDrawing::circle(QPointF(12, 12), 3); });
    // The second registration wins: a circle of radius 3 around (12, 12) spans 9 to 15 both ways,
    // not the 4 to 20 of the square.
    EXPECT_EQ(ZarnSymbols::path("test.replaced").boundingRect(), QRectF(9, 9, 6, 6));

    EXPECT_FALSE(ZarnSymbols::contains("no.such.symbol"));
    EXPECT_TRUE(ZarnSymbols::path("no.such.symbol").isEmpty());
    // The path of an unknown name is empty, yet its image still has ink, which is the placeholder.
    EXPECT_GT(inkOf("no.such.symbol"), 0.02);
}

TEST(ZarnSymbols, IconsDrawAtTheRequestedSizeAndDimWhenDisabled) {
    const QIcon icon = ZarnSymbols::icon("stop.fill", Qt::white);
    const QImage normal = icon.pixmap(QSize(32, 32)).toImage();
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    EXPECT_EQ(normal.size(), QSize(32, 32));
    EXPECT_EQ(QColor::fromRgba(normal.pixel(16, 16)).alpha(), 255);
    // Disabled means half opacity: 255 / 2 is about 128, and the tolerance of 2 allows for
    // rounding.
    EXPECT_NEAR(QColor::fromRgba(disabled.pixel(16, 16)).alpha(), 128, 2);
}
