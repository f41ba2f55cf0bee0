/*
 * Exercises the animated window backdrop in two ways. Most tests hand it a fake desktop, change
 * one of its answers, call updateAnimationPlayback so the widget asks again, and then read its
 * state, its render counts or its pixels. The others show real windows, where the widget has to
 * notice by itself that it is shown, minimized, hidden or covered, so they need a window system
 * and must let events run before they check. Frames are compared as images, partly against what
 * the window paints itself.
 */
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QBackingStore>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <memory>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Identity/ZarnGrainTile.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/Design/ZarnMicroGrainCache.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Chrome/ZarnWindowOcclusion.hpp"

#include <xcb/xcb.h>

namespace {

// A desktop whose answers the test sets.
class FakeEnvironment : public ZarnBackdropEnvironment {
public:
    bool reduce = false;
    bool asleep = false;
    bool hidden = false;
    bool lowPower = false;
    // With the four flags above false, these answers describe a window on screen and not
    // minimized, so the motion gate starts open and a test closes it by changing a single answer.
    WindowState window{true, true, false, true};

    bool reduceMotion() const override { return reduce; }
    bool screenAsleep() const override { return asleep; }
    bool applicationHidden() const override { return hidden; }
    bool lowPowerMode() const override { return lowPower; }
    // Ignores which widget asks, so a backdrop that stands in no shown window can animate too.
    WindowState windowState(const QWidget&) const override { return window; }
};

// The environment is shared, not handed over: the test keeps its own pointer and changes the
// answers while the widget lives.
std::unique_ptr<ZarnGroundBackground> backdrop(const std::shared_ptr<FakeEnvironment>& environment,
                                               ZarnBackgroundMotion motion = ZarnBackgroundMotion::oceanDrift,
                                               double intensity = 1) {
    auto widget = std::make_unique<ZarnGroundBackground>(ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic,
                                                         motion, intensity, false, QPointF(), nullptr, environment);
    // The automatic atmosphere is resolved from this identifier, so it is fixed here. Tests that
    // then set std::nullopt get stageSpotlight instead.
    widget->setBundleIdentifierForTesting("com.tindralux.sorvik");
    widget->resize(320, 200);
    sorvik::test::renderWidget(*widget);  // delivers the pending resize
    return widget;
}

// A window that its backdrop fills, on the desktop's answers unless the test gives others.
struct BackdropWindow {
    QWidget window;
    // Owned by the window as its child; the pointer is not to be deleted and is valid as long as
    // the window is.
    ZarnGroundBackground* backdrop;
    explicit BackdropWindow(QSize size = QSize(300, 200),
                            std::shared_ptr<ZarnBackdropEnvironment> environment = ZarnBackdropEnvironment::system()) {
        window.resize(size);
        backdrop = new ZarnGroundBackground(ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic,
                                            ZarnBackgroundMotion::oceanDrift, 1, false, QPointF(), &window,
                                            std::move(environment));
        backdrop->setGeometry(window.rect());
    }
};

// What the window's backing store holds: the pixels the display gets.
QImage windowPixels(QWidget& window) {
    // The cast holds only where the backing store is a raster one that paints into a QImage. The
    // copy keeps the pixels of this moment, so a later frame cannot change a picture already
    // taken, and RGB32 leaves alpha out of the comparison.
    return static_cast<QImage*>(window.backingStore()->paintDevice())->copy().convertToFormat(QImage::Format_RGB32);
}


// A glass panel: a translucent fill, a border and a line of text.
class GlassPanel : public QWidget {
public:
    using QWidget::QWidget;
    // Alpha 56 of 255 lets about 78 percent of the backdrop through, so a wrong blend of panel and
    // drift would show. Setting the field repaints nothing; the test calls repaint itself.
    QColor fill{0, 0, 0, 56};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill);
        painter.setPen(QColor(255, 255, 255, 40));
        // The half-pixel inset puts the one-pixel border on pixel centres: a panel 203 wide gets
        // its side lines at 0.5 and 202.5, whole and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setPen(QColor(255, 255, 255, 230));
        painter.drawText(rect().adjusted(10, 8, -10, -8), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Ready — -16.2 LUFS"));
    }
};

} // namespace

// Intensity is held to 0 through 1.35, so 2 becomes 1.35 and -1 becomes 0. The lobes are then laid
// out for a ground of 1000 by 500, whatever the widget's own size.
TEST(ZarnGroundBackground, ClampsItsIntensityAndLaysOutTheResolvedLobes) {
    auto environment = std::make_shared<FakeEnvironment>();
    EXPECT_EQ(backdrop(environment, ZarnBackgroundMotion::static_, 2)->configuration().intensity, 1.35);
    EXPECT_EQ(backdrop(environment, ZarnBackgroundMotion::static_, -1)->configuration().intensity, 0);
    const auto widget = backdrop(environment, ZarnBackgroundMotion::static_, 0);
    EXPECT_EQ(widget->resolvedAtmosphere(),
              ZarnAtmosphereComposer::resolved(ZarnBackgroundAtmosphere::automatic, ZarnProductPalette::deepCoral,
                                               "com.tindralux.sorvik"));
    widget->setBundleIdentifierForTesting(std::nullopt);
    EXPECT_EQ(widget->resolvedAtmosphere(), ZarnBackgroundAtmosphere::stageSpotlight);
    const auto lobes = widget->laidOutLobes(1000, 500);
    ASSERT_EQ(lobes.size(), 4u);
    EXPECT_EQ(lobes[0].peak, 0.70);  // only the shadow shows at intensity 0
    for (std::size_t index = 1; index < 4; ++index) EXPECT_EQ(lobes[index].peak, 0);
    // A frame spans twice the radius: 0.40 of the width 1000 is 400, so the shadow's frame is 800
    // wide.
    EXPECT_DOUBLE_EQ(lobes[0].frame.width, 2 * 1000 * 0.40);
}

TEST(ZarnGroundBackground, DrawsTheGroundAndTheGlows) {
    auto environment = std::make_shared<FakeEnvironment>();
    const auto widget = backdrop(environment, ZarnBackgroundMotion::static_);
    widget->setBundleIdentifierForTesting(std::nullopt);  // stageSpotlight
    widget->resize(400, 400);
    const QImage image = sorvik::test::renderWidget(*widget);
    const ZarnAtmospherePalette palette = ZarnProductPalette(ZarnProductPalette::deepCoral).atmospherePalette();
    // The primary bloom sits at (0.06, 0.48): the left edge glows in its colour; the centre is dark.
    const QColor bloom = sorvik::test::averageColor(image, QRect(20, 188, 8, 8));
    // On this 400 by 400 ground the bloom's point is (24, 192), the middle of the 8 by 8 square
    // sampled for it at (20, 188); the square here is centred on (200, 240). Averages and wide
    // margins are compared, not exact colours, since glows overlap.
    const QColor centre = sorvik::test::averageColor(image, QRect(196, 236, 8, 8));
    EXPECT_GT(bloom.red(), centre.red() + 40);
    EXPECT_GT(bloom.red(), bloom.green() * 2);
    EXPECT_LT(centre.red(), zarnQColor(palette.shadow()).red() + 30);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);  // opaque everywhere
}

TEST(ZarnGroundBackground, MotionGateFollowsTheEnvironment) {
    auto environment = std::make_shared<FakeEnvironment>();
    const auto widget = backdrop(environment);
    widget->updateAnimationPlayback();
    EXPECT_TRUE(widget->shouldRunMotion());
    EXPECT_TRUE(widget->isAnimating());

    // Each entry closes the gate by one answer when given true and opens it again when given
    // false. The last three are inverted because there the blocking answer is false.
    const std::function<void(FakeEnvironment&, bool)> conditions[] = {
        [](FakeEnvironment& e, bool on) { e.reduce = on; },
        [](FakeEnvironment& e, bool on) { e.asleep = on; },
        [](FakeEnvironment& e, bool on) { e.hidden = on; },
        [](FakeEnvironment& e, bool on) { e.lowPower = on; },
        [](FakeEnvironment& e, bool on) { e.window.minimized = on; },
        [](FakeEnvironment& e, bool on) { e.window.exposed = !on; },
        [](FakeEnvironment& e, bool on) { e.window.visible = !on; },
        [](FakeEnvironment& e, bool on) { e.window.hasWindow = !on; },
    };
    for (std::size_t index = 0; index < std::size(conditions); ++index) {
        SCOPED_TRACE(index);
        conditions[index](*environment, true);
        widget->updateAnimationPlayback();
        EXPECT_FALSE(widget->isAnimating());
        // Closing the gate also sets the drift back to its start; it is not merely paused.
        EXPECT_EQ(widget->motionTime(), 0);
        // Restored before the next round, so each condition has to stop the motion alone, and the
        // gate is open again after the loop for the static backdrop below.
        conditions[index](*environment, false);
        widget->updateAnimationPlayback();
        EXPECT_TRUE(widget->isAnimating());
    }
    // Static motion never runs, whatever the window does.
    const auto still = backdrop(environment, ZarnBackgroundMotion::static_);
    still->updateAnimationPlayback();
    EXPECT_FALSE(still->isAnimating());
}

TEST(ZarnGroundBackground, AnimatesAtItsFrameRateAndRestsWhenStopped) {
    auto environment = std::make_shared<FakeEnvironment>();
    const auto widget = backdrop(environment);
    widget->updateAnimationPlayback();
    const int before = widget->renderCount();
    QTest::qWait(400);
    const int frames = widget->renderCount() - before;
    EXPECT_GE(frames, 2);
    // Half the frame rate is the number of frames in 500 ms, which leaves the 400 ms wait room for
    // waking late, plus two frames. The lower limit of 2 is loose so that a slow machine passes.
    EXPECT_LE(frames, ZarnGroundBackground::framesPerSecond / 2 + 2);
    // Taken while the lobes have drifted from their start, for the comparison after the stop.
    const QImage moving = sorvik::test::renderWidget(*widget);

    environment->window.exposed = false;
    widget->updateAnimationPlayback();
    // Read only after the gate has closed, so a redraw caused by the closing itself does not count
    // as a frame drawn at rest.
    const int stopped = widget->renderCount();
    QTest::qWait(200);
    EXPECT_EQ(widget->renderCount(), stopped);  // nothing is drawn while the gate is closed
    EXPECT_NE(sorvik::test::renderWidget(*widget), moving);  // back at the laid-out positions
}

TEST(ZarnGroundBackground, ConfigurationChangesRedrawOnlyWhatTheyAffect) {
    auto environment = std::make_shared<FakeEnvironment>();
    const auto widget = backdrop(environment, ZarnBackgroundMotion::static_);
    // Drawn once before the count is read, so that the first drawing is not mistaken for the
    // effect of a change.
    sorvik::test::renderWidget(*widget);
    const int drawn = widget->renderCount();
    auto config = widget->configuration();
    // An equal configuration and a switch of the grain both leave the render count as it was; the
    // palette change below adds exactly one.
    widget->setConfiguration(config);
    config.showGrain = true;
    widget->setConfiguration(config);
    EXPECT_EQ(widget->renderCount(), drawn);
    config.palette = ZarnProductPalette::deepCyan;
    widget->setConfiguration(config);
    EXPECT_EQ(widget->renderCount(), drawn + 1);
    config.intensity = 7;
    widget->setConfiguration(config);
    EXPECT_EQ(widget->configuration().intensity, 1.35);
    config.motion = ZarnBackgroundMotion::oceanDrift;
    // Setting the configuration has to start and stop the motion by itself:
    // updateAnimationPlayback is not called in this test.
    widget->setConfiguration(config);
    EXPECT_TRUE(widget->isAnimating());
    // The configuration's own switch is enough to stop the motion, though the environment still
    // answers that motion need not be reduced.
    config.reduceMotion = true;
    widget->setConfiguration(config);
    EXPECT_FALSE(widget->isAnimating());
}

TEST(ZarnGrainTile, IsTheTileAsAGreyImage) {
    const QImage tile = ZarnGrainTile::image();
    ASSERT_EQ(tile.size(), QSize(128, 128));
    EXPECT_EQ(tile.format(), QImage::Format_Grayscale8);
    // Row 5, column 7 is byte 5 * 128 + 7 = 647. Two different numbers are used because swapped
    // rows and columns would read byte 901.
    EXPECT_EQ(tile.constScanLine(5)[7], ZarnMicroGrainCache::tileBytes()[5 * 128 + 7]);
}

TEST(ZarnGroundBackground, ClicksPassThrough) {
    auto environment = std::make_shared<FakeEnvironment>();
    const auto widget = backdrop(environment, ZarnBackgroundMotion::static_);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ZarnGroundBackground, FollowsItsWindowOnTheDesktop) {
    // No environment is given, so the system's own answers decide, and no test call prompts the
    // widget to look again.
    BackdropWindow scene;
    QWidget& window = scene.window;
    ZarnGroundBackground* widget = scene.backdrop;
    EXPECT_FALSE(widget->shouldRunMotion());  // no window on screen yet
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sorvik::test::processUIEvents();
    EXPECT_TRUE(widget->isAnimating());
    window.showMinimized();
    // The window system reports a change of window state later, through events, so the test waits
    // before it looks.
    QTest::qWait(50);
    sorvik::test::processUIEvents();
    EXPECT_FALSE(widget->isAnimating());
    window.showNormal();
    QTest::qWait(50);
    sorvik::test::processUIEvents();
    EXPECT_TRUE(widget->isAnimating());
    window.hide();
    sorvik::test::processUIEvents();
    EXPECT_FALSE(widget->isAnimating());
}

// The fake environment keeps the gate open whatever the real desktop does, so frames keep coming
// while the window's pixels are read.
TEST(ZarnGroundBackground, DriftFramesShowTheWidgetsAboveAsTheWindowPaintsThem) {
    BackdropWindow scene(QSize(360, 240), std::make_shared<FakeEnvironment>());
    QWidget& window = scene.window;
    ZarnGroundBackground* backdrop = scene.backdrop;
    auto* panel = new GlassPanel(&window);
    panel->setGeometry(21, 17, 203, 118);
    auto* label = new QLabel(QStringLiteral("Sorvik"), panel);
    label->setGeometry(12, 60, 120, 24);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 180)"));
    auto* solid = new QWidget(&window);
    solid->setAutoFillBackground(true);
    solid->setGeometry(250, 150, 80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Waits until at least one more direct frame has reached the window, and gives false if none
    // comes within two seconds.
    const auto nextFrame = [&] {
        const int frames = backdrop->directFrameCount();
        return QTest::qWaitFor([&] { return backdrop->directFrameCount() > frames; }, 2000);
    };
    // The drift reaches the window without repainting what stands above it: once the layer is
    // drawn, a frame with nothing changed above draws none of it again.
    ASSERT_TRUE(nextFrame());
    // A second frame lets the layer above settle before its pixel count is read.
    ASSERT_TRUE(nextFrame());
    const long long drawn = backdrop->layerPixelsDrawn();
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(backdrop->layerPixelsDrawn(), drawn);
    // A frame is what the window paints itself for the same moment of the drift.
    const QImage composed = windowPixels(window);
    // repaint works at once and no event loop runs in between, so no timer can move the drift
    // between the two pictures. A difference of 2 is allowed because blending through a layer can
    // round differently from painting directly.
    window.repaint();
    EXPECT_LE(sorvik::test::largestDifference(composed, windowPixels(window)), 2);

    // A change above is in the next frame; only the part that changed is drawn again.
    panel->fill = QColor(200, 0, 0, 160);
    panel->repaint();
    ASSERT_TRUE(nextFrame());
    const QImage changed = windowPixels(window);
    // The panel's red alone gives 200 * 160 / 255, about 125, so 120 is passed only if the new
    // fill is in the frame.
    EXPECT_GT(sorvik::test::averageColor(changed, QRect(40, 100, 20, 10)).red(), 120);
    // Twice the panel's area is 2 * 203 * 118 = 47908 pixels, well below the 86400 of the whole
    // window, so drawing the full layer again would fail here.
    EXPECT_LE(backdrop->layerPixelsDrawn() - drawn, 2LL * 203 * 118);
    window.repaint();
    EXPECT_LE(sorvik::test::largestDifference(changed, windowPixels(window)), 2);
}

TEST(ZarnGroundBackground, RestsWhileTheWindowSystemReportsItsWindowCovered) {
    BackdropWindow scene;
    QWidget& window = scene.window;
    ZarnGroundBackground* widget = scene.backdrop;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sorvik::test::processUIEvents();
    ASSERT_TRUE(widget->isAnimating());
    // The visibility notifications an X server sends, as Qt hands them to native filters.
    const auto tell = [&](std::uint8_t state) {
        xcb_visibility_notify_event_t event{};
        event.response_type = XCB_VISIBILITY_NOTIFY;
        // The notification names its window, since covering is tracked for each window separately.
        event.window = xcb_window_t(window.winId());
        event.state = state;
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
        sorvik::test::processUIEvents();
    };
    tell(XCB_VISIBILITY_FULLY_OBSCURED);
    EXPECT_TRUE(ZarnWindowOcclusion::instance().isCovered(*window.windowHandle()));
    EXPECT_FALSE(widget->isAnimating());
    // A partly covered window still shows some of the backdrop, so only full covering stops the
    // motion. Both ways out of it, partial and none, are tried.
    tell(XCB_VISIBILITY_PARTIALLY_OBSCURED);
    EXPECT_TRUE(widget->isAnimating());
    tell(XCB_VISIBILITY_FULLY_OBSCURED);
    EXPECT_FALSE(widget->isAnimating());
    tell(XCB_VISIBILITY_UNOBSCURED);
    EXPECT_TRUE(widget->isAnimating());
}
