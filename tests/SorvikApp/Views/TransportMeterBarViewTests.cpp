/*
 * Clicks the transport bar's buttons by their string id and checks that model, button look and
 * time texts agree. Each test builds a rig that starts a fixture model, puts a bar on it and keeps
 * the inspector flag the bar reads and writes through two callbacks. Control runs from a click
 * into the model or the flag and back into symbols, active states and labels. The language is
 * shared beyond a single rig, so a rig sets English before it builds its bar.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Transport/TransportMeterBarView.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace {

using namespace sorvik::views;

// The bar's callbacks capture the rig's address, so a rig has to stay where it was built; it can
// be neither copied nor moved.
struct BarRig {
    explicit BarRig(std::optional<SorvikProject> project = std::nullopt) {
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        // The sample project is built only when no project was passed, and it needs the fixture,
        // which is therefore constructed before this body runs.
        fixture.start(project ? project : std::optional(timelineFixtureProject(fixture)));
        bar = std::make_unique<TransportMeterBarView>(
            model(), [this] { return inspectorVisible; }, [this](bool visible) { inspectorVisible = visible; },
            QColor(255, 90, 120));
        bar->resize(1280, 52);
        bar->show();
        sorvik::test::processUIEvents();
    }
    // The bar goes first, while the model and the inspector flag it refers to still exist.
    ~BarRig() { bar.reset(); }
    SorvikStudioViewModel& model() { return *fixture.model; }
    StudioLabelButton& button(const char* id) { return *bar->button(id); }
    void click(const char* id) { QTest::mouseClick(&button(id), Qt::LeftButton); }

    StudioViewFixture fixture;
    bool inspectorVisible = true;
    std::unique_ptr<TransportMeterBarView> bar;
};

// std::get throws if the button carries another style, so a changed style fails the test instead
// of reading as inactive.
bool isActive(StudioLabelButton& button) { return std::get<ZarnGlassButtonStyle>(button.buttonStyle()).isActive; }

TEST(TransportMeterBar, EmptyProjectReadsZeroAndPlayStaysIdle) {
    BarRig rig(projectOf({{}}));
    EXPECT_EQ(rig.bar->totalTimeText(), "/ 00:00.000");
    // With a total length of zero there is nothing to play, so the click must leave both the model
    // and the button idle.
    rig.click("play");
    EXPECT_FALSE(rig.model().isPlaying.get());
    EXPECT_EQ(rig.button("play").symbol(), "play.fill");
    EXPECT_FALSE(isActive(rig.button("play")));
}

TEST(TransportMeterBar, TransportButtonsFollowTheModel) {
    BarRig rig;
    EXPECT_EQ(rig.bar->totalTimeText(), "/ 00:10.500");
    rig.click("play");
    // Fatal if playback did not start, since the checks below depend on a running transport.
    ASSERT_TRUE(rig.model().isPlaying.get());
    EXPECT_EQ(rig.button("play").symbol(), "pause.fill");
    EXPECT_TRUE(isActive(rig.button("play")));
    rig.fixture.runTransport(30);
    // Compared with the model's own playhead rather than a fixed time, so the check holds wherever
    // the transport steps have led.
    EXPECT_EQ(rig.bar->currentTimeText().toStdString(), SorvikTimeFormatter::timecode(rig.model().playheadTime.get()));

    // Loop only flips the flag: playback goes on.
    rig.click("loop");
    EXPECT_TRUE(rig.model().isLooping.get());
    EXPECT_TRUE(isActive(rig.button("loop")));
    EXPECT_EQ(rig.button("loop").labelColor(), QColor(255, 90, 120));
    EXPECT_TRUE(rig.model().isPlaying.get());

    // Recording while playing: both active, the time is the take's, in danger.
    rig.click("record");
    rig.fixture.runTransport(30);
    ASSERT_TRUE(rig.model().isRecording.get());
    EXPECT_TRUE(isActive(rig.button("record")));
    EXPECT_TRUE(isActive(rig.button("play")));
    EXPECT_TRUE(rig.bar->currentTimeIsRecording());
    EXPECT_EQ(rig.bar->currentTimeText().toStdString(),
              SorvikTimeFormatter::timecode(rig.model().recordingElapsed.get()));
    // The second click ends the take. Settling lets that finish before the time display is
    // expected to leave its recording state.
    rig.click("record");
    rig.fixture.settle();
    EXPECT_FALSE(rig.bar->currentTimeIsRecording());
    rig.click("stop");
    EXPECT_FALSE(rig.model().isPlaying.get());
    EXPECT_EQ(rig.bar->currentTimeText(), "00:00.000");
}

TEST(TransportMeterBar, UndoRedoInspectorSettingsAndExport) {
    BarRig rig;
    EXPECT_FALSE(rig.button("undo").isEnabled());
    EXPECT_FALSE(rig.button("redo").isEnabled());
    // The chapter is the only edit, so one undo empties the undo side and fills the redo side.
    rig.model().addChapterAtPlayhead("Cold open");
    EXPECT_TRUE(rig.button("undo").isEnabled());
    rig.click("undo");
    EXPECT_TRUE(rig.button("redo").isEnabled());
    EXPECT_FALSE(rig.button("undo").isEnabled());

    EXPECT_TRUE(isActive(rig.button("inspector")));
    rig.click("inspector");
    // The flag belongs to the rig, not the model: the click has to pass through the setter
    // callback, and the button then follows the getter.
    EXPECT_FALSE(rig.inspectorVisible);
    EXPECT_FALSE(isActive(rig.button("inspector")));
    rig.click("settings");
    EXPECT_TRUE(rig.model().isSettingsSheetPresented.get());
    rig.click("export");
    EXPECT_TRUE(rig.model().isExportSheetPresented.get());
}

TEST(TransportMeterBar, LanguageRelabelsTooltipsAndTheRecordBadge) {
    BarRig rig;
    EXPECT_EQ(rig.button("export").text(), "Export");
    EXPECT_EQ(rig.button("undo").toolTip(), "Undo (Ctrl+Z)");
    // Changing the setting must relabel the bar that already exists; no new one is built here.
    rig.model().updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::tr; });
    EXPECT_EQ(rig.button("export").text(), "Dışa Aktar");
    EXPECT_EQ(rig.button("play").toolTip(), "Oynat / Duraklat (Boşluk)");
    EXPECT_EQ(rig.button("redo").toolTip(), "Yinele (Shift+Ctrl+Z)");
    EXPECT_EQ(rig.button("export").toolTip(), "Master Dışa Aktar (Ctrl+E)");
    // Put back because the language outlives this rig and later tests expect English texts.
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

} // namespace
