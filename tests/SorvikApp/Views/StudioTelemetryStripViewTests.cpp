#include <gtest/gtest.h>

#include <QBackingStore>
#include <QTest>

#include <cmath>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Transport/StudioTelemetryStripView.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "SorvikApp/Views/Transport/TelemetryReadouts.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace {

using namespace sorvik::views;
using namespace TelemetryReadouts;

TEST(TelemetryReadouts, LevelFractionSpansMinusSixtyToZeroDecibels) {
    const struct {
        double db;
        double fraction;
    } cases[] = {{-60, 0}, {-96, 0}, {-30, 0.5}, {-6, 0.9}, {0, 1}, {3, 1}, {-59.9, 0.1 / 60},
                 {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0}};
    for (const auto& c : cases) EXPECT_NEAR(levelFraction(c.db), c.fraction, 1e-12) << c.db;
}

TEST(TelemetryReadouts, LoudnessShownIsLiveOnlyWhilePlayingAboveMinusSixtyNine) {
    AudioMeterSnapshot meters = AudioMeterSnapshot::silent();
    LoudnessMeasurement master = SorvikStudioViewModel::silentMeasurement();
    master.integratedLUFS = -18.3;
    const struct {
        bool playing;
        double momentary;
        double shown;
    } cases[] = {{true, -68.9, -68.9}, {true, -69.0, -18.3}, {false, -14, -18.3}, {true, -14, -14}};
    for (const auto& c : cases) {
        meters.momentaryLUFS = c.momentary;
        EXPECT_DOUBLE_EQ(displayedLoudness(c.playing, meters, master), c.shown) << c.playing << c.momentary;
    }
    EXPECT_EQ(loudnessTag(true), "M");
    EXPECT_EQ(loudnessTag(false), "INT");
    const struct {
        double lufs;
        const char* text;
    } texts[] = {{-69.4, "-69.4 LUFS"}, {-69.5, "-∞ LUFS"}, {-70, "-∞ LUFS"}, {-16, "-16.0 LUFS"}, {NAN, "-∞ LUFS"}};
    for (const auto& t : texts) EXPECT_EQ(loudnessText(t.lufs), t.text) << t.lufs;
    EXPECT_FALSE(isTruePeakHot(-0.5));
    EXPECT_TRUE(isTruePeakHot(-0.4));
}

TEST(TelemetryReadouts, FormatAndZoomReadoutsCutTowardZero) {
    const struct {
        double rate;
        const char* text;
    } rates[] = {{44100, "44 kHz"}, {48000, "48 kHz"}, {96000, "96 kHz"}, {NAN, "-- kHz"}, {1e300, "-- kHz"}};
    for (const auto& r : rates) EXPECT_EQ(sampleRateText(r.rate), r.text) << r.rate;
    EXPECT_EQ(trackCountText(1, ZarnLanguage::en), "1 tracks");
    EXPECT_EQ(trackCountText(1, ZarnLanguage::tr), "1 kanal");
    EXPECT_EQ(zoomText(110.7), "110 px/s");
    EXPECT_EQ(zoomText(INFINITY), "-- px/s");
}

TEST(StereoVUMeter, BarsFillTheirFractionAndTheBorderShowsClipping) {
    StereoVUMeterView meter;
    meter.resize(170, 34);
    const auto litColumns = [](const QImage& image, int y) {
        int lit = 0;
        for (int x = 23; x < 162; ++x) lit += image.pixelColor(x, y).green() > 90 || image.pixelColor(x, y).red() > 120;
        return lit;
    };
    const int leftRow = 5 + 5, rightRow = 5 + 10 + 4 + 5;
    meter.setLevels(-30, 0, false);
    QImage image = sorvik::test::renderWidget(meter);
    EXPECT_NEAR(litColumns(image, leftRow), 139 / 2, 3);
    EXPECT_NEAR(litColumns(image, rightRow), 139, 2);
    const QColor calm = image.pixelColor(85, 0);
    meter.setLevels(NAN, -96, true);
    image = sorvik::test::renderWidget(meter);
    EXPECT_EQ(litColumns(image, leftRow), 0);
    EXPECT_EQ(litColumns(image, rightRow), 0);
    const QColor clipping = image.pixelColor(85, 0);
    EXPECT_GT(clipping.red(), calm.red() + 60);
}

TEST(StudioTelemetryStrip, ZoomSliderEndsWriteTheirLimitsAndFollowTheModel) {
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    StudioViewFixture fixture;
    SorvikStudioViewModel& model = fixture.start();
    StudioTelemetryStripView strip(model, QColor(255, 90, 120));
    strip.resize(1100, 48);
    strip.show();
    sorvik::test::processUIEvents();
    StudioValueSlider& zoom = *strip.zoomSlider();
    QTest::mousePress(&zoom, Qt::LeftButton, {}, QPoint(zoom.width() / 2, 5));
    QTest::mouseMove(&zoom, QPoint(zoom.width() + 50, 5));
    QTest::mouseRelease(&zoom, Qt::LeftButton, {}, QPoint(zoom.width() + 50, 5));
    EXPECT_EQ(model.zoomPixelsPerSecond.get(), 360);
    QTest::mouseClick(&zoom, Qt::LeftButton, {}, QPoint(-20, 5));
    EXPECT_EQ(model.zoomPixelsPerSecond.get(), 25);
    model.zoomPixelsPerSecond.set(200);
    EXPECT_EQ(zoom.value(), 200);
}

TEST(StudioTelemetryStrip, MeterFramesReuseTheStripsPictureAndTheLiveLoudnessIsDrawnOverIt) {
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    StudioViewFixture fixture;
    SorvikStudioViewModel& model = fixture.start(timelineFixtureProject(fixture));
    const auto shownStrip = [&] {
        auto strip = std::make_unique<StudioTelemetryStripView>(model, QColor(255, 90, 120));
        strip->resize(1100, 48);
        strip->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
        sorvik::test::processUIEvents();
        return strip;
    };
    const auto onScreen = [](QWidget& window) {
        sorvik::test::processUIEvents();
        return static_cast<QImage*>(window.backingStore()->paintDevice())->copy();
    };
    const auto strip = shownStrip();
    model.play();
    // Past the first 400 ms the momentary loudness of the tone keeps its width.
    for (int tick = 0; tick < 40; ++tick) {
        fixture.runTransport(1);
        sorvik::test::processUIEvents(1);
    }
    const int drawn = strip->pictureDrawCount();
    QImage value = onScreen(*strip).copy(QRect(200, 0, 200, 48));
    int changes = 0;
    // The levels and the value move with every tick; the strip beneath them is copied.
    for (int tick = 0; tick < 30; ++tick) {
        fixture.runTransport(1);
        sorvik::test::processUIEvents(1);
        const QImage now = onScreen(*strip).copy(QRect(200, 0, 200, 48));
        changes += now != value;
        value = now;
    }
    EXPECT_EQ(strip->pictureDrawCount(), drawn);
    EXPECT_GT(changes, 0);  // the live loudness did change on screen
    // What the window shows is what a strip drawn afresh in the same state shows.
    const auto fresh = shownStrip();
    EXPECT_EQ(onScreen(*strip), onScreen(*fresh));
}

} // namespace
