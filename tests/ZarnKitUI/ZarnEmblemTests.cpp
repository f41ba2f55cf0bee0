#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <future>
#include <limits>
#include <vector>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Emblems/ZarnAppEmblem.hpp"
#include "ZarnKit/UI/Emblems/ZarnEmblemArtwork.hpp"
#include "ZarnKit/UI/Emblems/ZarnEmblemRenderer.hpp"

namespace Renderer = ZarnEmblemRenderer;

namespace {

constexpr int probeSize = 600;

// The pixel a canvas point lands on in a bitmap of `pixels` a side.
QPoint pixelOf(double x, double y, int pixels = probeSize) {
    const double k = pixels * 0.88 / 60.0;
    return QPoint(int(std::floor(pixels / 2.0 + k * (x - 50))), int(std::floor(pixels / 2.0 + k * (y - 50))));
}

int alphaAt(const QImage& image, double x, double y) { return qAlpha(image.pixel(pixelOf(x, y, image.width()))); }

// The bitmap a drawing makes on a canvas wider than the renderer's window, to see what lies outside it.
QImage wideRender(ZarnAppIdentity app) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    Renderer::drawFlatEmblem(app, painter, ZarnEmblemTone::whiteGlass());
    return image;
}

} // namespace

TEST(ZarnEmblemTone, PaintRolesInBothTones) {
    const ZarnEmblemTone glass = ZarnEmblemTone::whiteGlass();
    EXPECT_NEAR(glass.primaryColor.alphaF(), 0.98, 1e-4);
    EXPECT_NEAR(glass.accentColor.alphaF(), 0.72, 1e-4);
    for (const auto& [alpha, strength] : {std::pair{0.2, 0.55}, {0.6, 0.69}, {0.9, 1.0}}) {
        const ZarnFlatPaint paint = glass.cutout(alpha);
        EXPECT_EQ(paint.kind, ZarnFlatPaint::Kind::cutout);
        EXPECT_NEAR(paint.strength, strength, 1e-12);
    }
    EXPECT_NEAR(glass.soft().color.alphaF(), 0.16, 1e-4);
    EXPECT_NEAR(glass.stroke().color.alphaF(), 0.42, 1e-4);
    EXPECT_NEAR(glass.mid().color.alphaF(), 0.46, 1e-4);
    EXPECT_EQ(glass.onPrimaryAccent().kind, ZarnFlatPaint::Kind::cutout);
    EXPECT_NEAR(glass.onPrimaryAccent().strength, 0.86, 1e-12);

    const ZarnEmblemTone flat = ZarnEmblemTone::flatLight(QColor(20, 60, 200), QColor(250, 120, 20));
    const ZarnFlatPaint pale = flat.cutout(0.6);
    EXPECT_EQ(pale.kind, ZarnFlatPaint::Kind::color);
    EXPECT_EQ(pale.color.rgb(), QColor(238, 241, 247).rgb());
    EXPECT_NEAR(pale.color.alphaF(), 0.6, 1e-4);
    EXPECT_NEAR(flat.soft().color.alphaF(), 0.11, 1e-4);
    EXPECT_NEAR(flat.stroke().color.alphaF(), 0.28, 1e-4);
    EXPECT_EQ(flat.onPrimaryAccent().color, flat.accentColor);
    EXPECT_NEAR(flat.primaryAlpha(0.3).color.alphaF(), 0.3, 1e-4);  // replaced, not multiplied
}

TEST(ZarnEmblemRenderer, TheStudioEmblemAsDrawn) {
    const QImage image = Renderer::renderBitmap(ZarnAppIdentity::sorvik, probeSize, ZarnEmblemTone::whiteGlass());
    ASSERT_EQ(image.size(), QSize(probeSize, probeSize));
    for (double x : {32.5, 41.0, 58.0}) EXPECT_NEAR(alphaAt(image, x, 50), 250, 1) << x;
    for (double x : {24.0, 66.5, 75.0}) EXPECT_NEAR(alphaAt(image, x, 50), 117, 1) << x;
    EXPECT_EQ(alphaAt(image, 28.25, 50), 0);
    EXPECT_EQ(alphaAt(image, 36.75, 30), 0);
    // The playhead covers bar 4 and reaches 4 units past the tallest bar (25 to 75).
    EXPECT_GE(alphaAt(image, 49.5, 50), 250);
    EXPECT_NEAR(alphaAt(image, 49.5, 22), 250, 1);
    EXPECT_NEAR(alphaAt(image, 49.5, 78), 250, 1);
    EXPECT_EQ(alphaAt(image, 49.5, 20.2), 0);
    EXPECT_EQ(alphaAt(image, 58, 23.5), 0);  // above bar 5

    const QColor primary(20, 60, 200), accent(250, 120, 20);
    const QImage flat = Renderer::renderBitmap(ZarnAppIdentity::sorvik, probeSize,
                                               ZarnEmblemTone::flatLight(primary, accent));
    const auto colourAt = [&](double x, double y) { return QColor::fromRgba(flat.pixel(pixelOf(x, y))); };
    EXPECT_EQ(colourAt(41, 50).rgb(), primary.rgb());
    EXPECT_NEAR(colourAt(24, 50).alpha(), 117, 1);
    EXPECT_EQ(colourAt(49.5, 23).rgb(), accent.rgb());
    EXPECT_EQ(colourAt(49.5, 50).rgb(), accent.rgb());
}

TEST(ZarnEmblemRenderer, EachGroupDrawsExactlyItsRows) {
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const ZarnAppIdentity app : ZarnAppIdentity::allCases()) {
        const std::size_t position = app.position();
        EXPECT_EQ(ZarnEmblemArtworkProductivity::draw(app, painter, ZarnEmblemTone::whiteGlass()), position <= 34);
        EXPECT_EQ(ZarnEmblemArtworkSystemNet::draw(app, painter, ZarnEmblemTone::whiteGlass()), position >= 52);
        EXPECT_TRUE(Renderer::drawFlatEmblem(app, painter, ZarnEmblemTone::whiteGlass()));
    }
}

TEST(ZarnEmblemRenderer, EveryEmblemIsDrawnInsideTheWindowAndDiffersFromTheOthers) {
    std::vector<QImage> images;
    for (const ZarnAppIdentity app : ZarnAppIdentity::allCases()) {
        SCOPED_TRACE(std::string(app.rawValue()));
        const QImage wide = wideRender(app);
        int inked = 0;
        int outside = 0;
        for (int y = 0; y < wide.height(); ++y) {
            for (int x = 0; x < wide.width(); ++x) {
                if (qAlpha(wide.pixel(x, y)) < 8) continue;
                ++inked;
                const double cx = (x + 0.5) / 2, cy = (y + 0.5) / 2;
                const double low = ZarnEmblemCanvas::windowMinimum - 2, high = ZarnEmblemCanvas::windowMaximum + 2;
                if (cx < low || cx > high || cy < low || cy > high) ++outside;
            }
        }
        EXPECT_GT(inked, 1200);
        EXPECT_EQ(outside, 0);
        images.push_back(Renderer::renderBitmap(app, 64, ZarnEmblemTone::whiteGlass()));
    }
    for (std::size_t a = 0; a < images.size(); ++a) {
        for (std::size_t b = a + 1; b < images.size(); ++b) {
            int differing = 0;
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) differing += std::abs(qAlpha(images[a].pixel(x, y)) - qAlpha(images[b].pixel(x, y))) > 60;
            }
            EXPECT_GT(differing, 40) << a << " and " << b << " look alike";
        }
    }
}

TEST(ZarnEmblemRenderer, ImageRequestsRoundClampAndShareTheCache) {
    Renderer::clearCache();
    const auto first = Renderer::image(ZarnAppIdentity::sorvik, 24, 2, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bitmap.size(), QSize(48, 48));
    EXPECT_EQ(first->pointSize, QSizeF(24, 24));
    EXPECT_FALSE(first->isTemplate);
    EXPECT_EQ(Renderer::cacheKey(ZarnAppIdentity::sorvik, 48, false), "sorvik_48_glass");
    const auto templated = Renderer::image(ZarnAppIdentity::sorvik, 24, 2, true);
    EXPECT_NE(templated, first);
    EXPECT_TRUE(templated->isTemplate);
    // The key leaves out the point size: 48 points at scale 1 is the same 48-pixel image.
    const auto shared = Renderer::image(ZarnAppIdentity::sorvik, 48, 1, false);
    EXPECT_EQ(shared, first);
    EXPECT_EQ(shared->pointSize, QSizeF(24, 24));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double points, scale;
        long long pixels;
        double pointSize;
    } cases[] = {
        {8, 2, 20, 10}, {5, 1, 16, 10}, {24, 0.5, 24, 24}, {24, 5, 72, 24}, {20.5, 1, 21, 20.5}, {0, 2, 20, 10},
        {nan, 2, 20, 10}, {infinity, 2, 20, 10}, {-infinity, 2, 20, 10}, {24, nan, 72, 24},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.points);
        EXPECT_EQ(Renderer::pixelSizeFor(entry.points, entry.scale), entry.pixels);
        const auto image = Renderer::image(ZarnAppIdentity::memrook, entry.points, entry.scale, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->bitmap.width(), entry.pixels);
        EXPECT_EQ(image->pointSize.width(), Renderer::effectivePointSize(entry.points));
        EXPECT_DOUBLE_EQ(image->bitmap.deviceIndependentSize().width(), Renderer::effectivePointSize(entry.points));
    }
    // Beyond the pixel cap nothing is rendered.
    EXPECT_EQ(Renderer::image(ZarnAppIdentity::sorvik, 1e9, 2, false), nullptr);
    EXPECT_EQ(Renderer::image(ZarnAppIdentity::sorvik, 2000, 3, false), nullptr);
    EXPECT_NE(Renderer::image(ZarnAppIdentity::sorvik, 2048, 2, false), nullptr);
}

TEST(ZarnEmblemRenderer, CacheKeepsAtMostItsLimit) {
    Renderer::clearCache();
    for (int pixels = 16; pixels < 16 + 300; ++pixels) Renderer::image(ZarnAppIdentity::atPosition(12), pixels, 1, false);
    EXPECT_EQ(Renderer::cachedCount(), Renderer::cacheLimit);
}

TEST(ZarnEmblemRenderer, RendersFromSeveralThreadsAtOnce) {
    Renderer::clearCache();
    std::vector<std::future<QImage>> renders;
    for (int thread = 0; thread < 6; ++thread) {
        renders.push_back(std::async(std::launch::async, [thread] {
            QImage last;
            for (const ZarnAppIdentity app : ZarnAppIdentity::allCases()) {
                last = Renderer::image(app, 16 + thread % 2, 2, false)->bitmap;
            }
            return last;
        }));
    }
    std::vector<QImage> results;
    for (auto& render : renders) results.push_back(render.get());
    for (std::size_t index = 2; index < results.size(); ++index) EXPECT_EQ(results[index], results[index % 2]);
}

TEST(ZarnEmblemRenderer, PngDataIsTheEmblemAtItsPixelSizeAndRefusesBadSizes) {
    const QByteArray png = Renderer::pngData(ZarnAppIdentity::sorvik, 512);
    ASSERT_FALSE(png.isEmpty());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    EXPECT_EQ(decoded.size(), QSize(512, 512));
    EXPECT_TRUE(decoded.hasAlphaChannel());
    // The centre column holds the playhead from y 21 to 79.
    EXPECT_GT(qAlpha(decoded.pixel(pixelOf(49.5, 22, 512))), 240);
    EXPECT_EQ(qAlpha(decoded.pixel(pixelOf(49.5, 20, 512))), 0);
    for (int bad : {0, -1, Renderer::maximumPixelSize + 1}) EXPECT_TRUE(Renderer::pngData(ZarnAppIdentity::sorvik, bad).isEmpty());
    // A canvas point at x 10 lies outside any rendered bitmap.
    EXPECT_LT(pixelOf(10, 50, 512).x(), 0);
}

TEST(ZarnAppEmblem, ScalesTheTwiceSizedImageToItsFrame) {
    Renderer::clearCache();
    ZarnAppEmblem emblem(ZarnAppIdentity::sorvik, 30, false);
    EXPECT_EQ(emblem.sizeHint(), QSize(30, 30));
    emblem.resize(30, 30);
    const QImage image = sorvik::test::renderWidget(emblem);
    EXPECT_GT(qAlpha(image.pixel(11, 15)), 240);  // bar 3
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

    ZarnAppEmblem tiny(ZarnAppIdentity::sorvik, 0, false);
    EXPECT_EQ(tiny.sizeHint(), QSize(0, 0));
    tiny.resize(10, 10);
    sorvik::test::renderWidget(tiny);
    const auto cached = Renderer::image(ZarnAppIdentity::sorvik, 0, 2, false);
    EXPECT_EQ(cached->bitmap.size(), QSize(20, 20));

    ZarnAppEmblem templated(ZarnAppIdentity::sorvik, 30, true);
    QPalette palette = templated.palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    templated.setPalette(palette);
    templated.resize(30, 30);
    const QColor centre = QColor::fromRgba(sorvik::test::renderWidget(templated).pixel(11, 15));
    EXPECT_GT(centre.red(), 240);
    EXPECT_LT(centre.green(), 10);
}
