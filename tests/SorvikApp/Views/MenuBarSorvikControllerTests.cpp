/*
 * Checks the status tray item: what it shows for a given state, what clicks and menu entries do to
 * the studio, and how often it redraws. TrayRig gives a real controller a fake tray, and the
 * TrayLog they share carries the traffic both ways: it holds the visibility, tooltip and menu the
 * controller set, and it hands the tests' clicks to the tray. Model changes go through the studio
 * fixture, whose time the tests move by hand.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QTest>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Controllers/MenuBarSorvikController.hpp"
#include "SorvikApp/Views/Window/MenuBarSorvikPopoverView.hpp"
#include "SorvikApp/Views/FakeStatusTray.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace {

using namespace sorvik::views;
using sorvik::test::processUIEvents;
using Controller = MenuBarSorvikController;

// Runs a controller on a started fixture project. The open-studio callback notes whether the
// popover was still shown when it was called, which lets tests check the order of closing and
// opening. It reads `controller`, so it may run only after the constructor has assigned it.
struct TrayRig {
    TrayRig() {
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        fixture.start(timelineFixtureProject(fixture));
        controller = std::make_unique<Controller>(model(), [this] {
            openedWithPopoverShown.push_back(controller->isPopoverShown());
        }, std::make_unique<FakeStatusTray>(log));
    }
    // The controller goes first, while the model, the log and the vector its callback writes to
    // still exist.
    ~TrayRig() { controller.reset(); }
    SorvikStudioViewModel& model() { return *fixture.model; }
    // Calls the handler installed on the tray and lets the resulting UI events finish, so a test
    // can check the popover straight away. Not for use once the log reports the tray destroyed.
    void click(SorvikStatusTray::Click click) {
        log->tray->onClick(click);
        processUIEvents();
    }

    StudioViewFixture fixture;
    // Shared with the tray, so it can still be read after the controller has destroyed the tray.
    std::shared_ptr<TrayLog> log = std::make_shared<TrayLog>();
    // One entry for each request to open the studio; its size is therefore the number of calls.
    std::vector<bool> openedWithPopoverShown;
    std::unique_ptr<Controller> controller;
};

TEST(MenuBarStatusItem, RenderingTable) {
    LoudnessMeasurement silent;
    silent.integratedLUFS = -70;
    LoudnessMeasurement measured;
    measured.integratedLUFS = -16.04;
    const QColor red = QColor::fromRgbF(1.0f, 0.39f, 0.49f);
    const QColor pink = QColor::fromRgbF(0.96f, 0.45f, 0.82f);
    struct Case {
        bool recording, playing;
        double elapsed, momentary;
        LoudnessMeasurement loudness;
        Controller::Rendering expected;
    };
    // Recording wins over playing: with both on, the third row shows the red symbol and the take
    // time, 3725 s as 01:02:05. While playing alone, the title is the momentary level, -18.34 as
    // -18.3, but at -69 it is empty and the pink stays. The tooltip ends with the integrated
    // loudness, where -70 reads as -∞. Only the title has the leading space.
    const std::vector<Case> cases{
        {false, false, 0, -70, silent, {"waveform.path", std::nullopt, "", "Sorvik \u00B7 -\u221E LUFS"}},
        {true, false, 75, -70, measured, {"record.circle.fill", red, " 01:15", "01:15 \u00B7 Sorvik \u00B7 -16.0 LUFS"}},
        {true, true, 3725, -20, silent, {"record.circle.fill", red, " 01:02:05", "01:02:05 \u00B7 Sorvik \u00B7 -\u221E LUFS"}},
        {false, true, 0, -18.34, measured, {"waveform.path", pink, " -18.3", "-18.3 \u00B7 Sorvik \u00B7 -16.0 LUFS"}},
        {false, true, 0, -69, measured, {"waveform.path", pink, "", "Sorvik \u00B7 -16.0 LUFS"}},
    };
    for (const Case& c : cases) {
        // The tooltips differ from row to row, so a failure names its row.
        SCOPED_TRACE(c.expected.toolTip);
        EXPECT_EQ(Controller::renderingFor(c.recording, c.playing, c.elapsed, c.momentary, c.loudness), c.expected);
    }
}

TEST(MenuBarStatusItem, ClicksOpenThePopoverToggleMiddlePlaybackAndTheMenuActs) {
    TrayRig rig;
    EXPECT_TRUE(rig.log->visible);
    EXPECT_EQ(rig.log->toolTip, "Sorvik \u00B7 -\u221E LUFS");

    rig.click(SorvikStatusTray::Click::left);
    EXPECT_TRUE(rig.controller->isPopoverShown());
    rig.click(SorvikStatusTray::Click::left);
    EXPECT_FALSE(rig.controller->isPopoverShown());

    // A middle click closes the popover and toggles playback, redrawing at once.
    rig.click(SorvikStatusTray::Click::left);
    rig.click(SorvikStatusTray::Click::middle);
    EXPECT_FALSE(rig.controller->isPopoverShown());
    EXPECT_TRUE(rig.model().isPlaying.get());
    EXPECT_EQ(rig.controller->lastRendering().symbol, "waveform.path");
    EXPECT_TRUE(rig.controller->lastRendering().color.has_value());

    // The menu is retitled from the state each time it opens.
    ASSERT_EQ(rig.log->menu, rig.controller->contextMenu());
    // popup() returns at once, where exec() would block, so the titles can be read while the menu
    // is open.
    rig.log->menu->popup(QPoint(10, 10));
    processUIEvents();
    EXPECT_EQ(rig.controller->togglePlayAction()->text(), "Pause Playback");
    rig.log->menu->hide();
    rig.controller->togglePlayAction()->trigger();
    EXPECT_FALSE(rig.model().isPlaying.get());
    rig.model().updateSettings([](SorvikAppSettings& s) { s.language = ZarnLanguage::tr; });
    rig.log->menu->popup(QPoint(10, 10));
    processUIEvents();
    EXPECT_EQ(rig.controller->togglePlayAction()->text(), "Zaman Çizelgesini Oynat");
    EXPECT_EQ(rig.controller->quitAction()->text(), "Sorvik'den Çık");
    rig.log->menu->hide();
    rig.controller->openStudioAction()->trigger();
    EXPECT_EQ(rig.openedWithPopoverShown, std::vector<bool>{false});
    // The current language is shared by the whole process, so English is put back for the tests
    // that follow.
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(MenuBarStatusItem, PopoverOpenStudioClosesThePopoverFirst) {
    TrayRig rig;
    rig.click(SorvikStatusTray::Click::left);
    ASSERT_TRUE(rig.controller->isPopoverShown());
    auto* view = rig.controller->popover()->findChild<MenuBarSorvikPopoverView*>();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->button("openStudio"), Qt::LeftButton);
    // The popover was open before the click and already closed inside the callback, and the
    // callback ran once.
    EXPECT_EQ(rig.openedWithPopoverShown, std::vector<bool>{false});
}

TEST(MenuBarStatusItem, RecordingRedrawsAreThrottledAndTearDownRemovesTheItem) {
    TrayRig rig;
    rig.model().startRecording();
    // Recording doesn't start within the call: pending work and a transport step have to run
    // first. If it fails to start, the toast is printed with the failure.
    rig.fixture.settle();
    rig.fixture.runTransport(1);
    ASSERT_TRUE(rig.model().isRecording.get()) << rig.model().toastMessage.get().value_or("");
    const int before = rig.controller->renderCount();
    // 1/60 s transport ticks for 2 s: about 120 new take times.
    for (int step = 0; step < 120; ++step) rig.fixture.advance(std::chrono::microseconds(16667));
    const int renders = rig.controller->renderCount() - before;
    // The 120 steps add up to about 2 s, so 3 to 6 redraws mean one every few hundred milliseconds
    // instead of one per tick. The title may lag for the same reason: it still reads 00:01 here
    // and catches up after another 600 ms.
    EXPECT_GE(renders, 3);
    EXPECT_LE(renders, 6);
    EXPECT_EQ(rig.controller->lastRendering().title, " 00:01");
    rig.fixture.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(rig.controller->lastRendering().title, " 00:02");

    // Opened first, so that tearDown() has a popover to close.
    rig.click(SorvikStatusTray::Click::left);
    rig.controller->tearDown();
    EXPECT_TRUE(rig.log->destroyed);
    EXPECT_FALSE(rig.log->visible);
    EXPECT_FALSE(rig.controller->isPopoverShown());
    const int afterTearDown = rig.controller->renderCount();
    // Ending the take changes state that the item used to draw. An unchanged count shows that the
    // controller no longer reacts to the model.
    rig.model().stopRecording();
    rig.fixture.settle();
    EXPECT_EQ(rig.controller->renderCount(), afterTearDown);
}

} // namespace
