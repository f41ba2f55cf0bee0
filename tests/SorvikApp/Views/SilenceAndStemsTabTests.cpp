/*
 * Checks the tab for silence trimming and stem splitting. Its main subject is when the ripple trim
 * may be pressed: there have to be detections, no scan may be running, and no slider change may be
 * waiting to be written. Slider drags are held back for writeDelay and then written as one edit,
 * which starts a new scan. The tests move the fixture's time by hand, so they can stop between
 * these stages and look at the button and the recorded calls.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <set>

#include "InspectorTestRig.hpp"
#include "SorvikApp/Views/Inspector/SilenceAndStemsTab.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioSwitch.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

using namespace sorvik::views;

// Opens the tab on the timeline fixture project, whose detected silences give the trim something
// to do.
struct TrimRig : InspectorRig {
    TrimRig() : InspectorRig(true, timelineFixtureProject, SorvikInspectorTab::silenceStems) {}
    SilenceAndStemsTab& tab() { return InspectorRig::tab<SilenceAndStemsTab>(); }
    // Presses at the first fraction, moves through all of them and releases at the last, so the
    // list must not be empty. The ends of the travel lie 5 pixels inside the widget: at a width of
    // 210, fraction 0 is x = 5, 0.5 is x = 105 and 1 is x = 205. The slider needs its laid-out
    // size before this is called.
    void drag(SilenceAndStemsTab::Slider which, std::vector<double> fractions) {
        StudioValueSlider* slider = tab().slider(which);
        const int y = slider->height() / 2;
        const auto x = [&](double fraction) { return QPoint(int(std::lround(5 + (slider->width() - 10) * fraction)), y); };
        QTest::mousePress(slider, Qt::LeftButton, {}, x(fractions.front()));
        for (double fraction : fractions) QTest::mouseMove(slider, x(fraction));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, x(fractions.back()));
    }
    QColor color(QLabel* label) { return label->palette().color(QPalette::WindowText); }
};

TEST(SilenceAndStemsTab, StatisticsAndTheRippleTrimFollowTheDetections) {
    TrimRig rig;
    auto& tab = rig.tab();
    // With no detections to begin with, the zeros expected after the trim would prove nothing.
    ASSERT_GT(rig.model().totalDetectedSilenceCount(), 0);
    EXPECT_EQ(tab.countLabel()->text(), QString::number(rig.model().totalDetectedSilenceCount()));
    EXPECT_EQ(rig.color(tab.countLabel()), zarnQColor(ZarnGlassTokens::danger));
    EXPECT_TRUE(tab.rippleTrimButton()->isEnabled());

    // The overlay only changes what the timeline draws.
    const QString count = tab.countLabel()->text();
    click(tab.overlaySwitch());
    EXPECT_FALSE(rig.model().showSilenceOverlay.get());
    EXPECT_EQ(tab.countLabel()->text(), count);

    click(tab.rippleTrimButton());
    // The trim takes effect within the click: the texts, the colour and the button have changed
    // without any waiting.
    EXPECT_EQ(tab.countLabel()->text(), "0");
    EXPECT_EQ(tab.durationLabel()->text(), "0.00s");
    EXPECT_EQ(rig.color(tab.countLabel()), zarnQColor(ZarnGlassTokens::textSecondary));
    EXPECT_FALSE(tab.rippleTrimButton()->isEnabled());
}

TEST(SilenceAndStemsTab, TheRippleTrimWaitsForARescanAndForAPendingSliderWrite) {
    TrimRig rig;
    auto& tab = rig.tab();
    ASSERT_GT(rig.model().totalDetectedSilenceCount(), 0);
    rig.actions->clear();
    // Started on the model directly, so it leaves no entry and the list below would show nothing
    // but the click on the trim.
    rig.model().scanSilencesForAllClips();
    // The earlier detections may still be there, but they are about to be replaced, so the trim is
    // held back.
    EXPECT_FALSE(tab.rippleTrimButton()->isEnabled());
    click(tab.rippleTrimButton());
    EXPECT_TRUE(rig.actions->calls.empty());
    rig.fixture.settle();
    EXPECT_TRUE(tab.rippleTrimButton()->isEnabled());

    // A slider moved while a scan runs: the scan's end leaves the trim waiting for the write,
    // and the write's own rescan keeps it waiting until that scan has published.
    rig.model().scanSilencesForAllClips();
    rig.drag(SilenceAndStemsTab::padding, {0.5, 0.6});
    // Lets the scan finish without reaching the end of the write delay, so the pending write is
    // the one thing left that blocks the trim.
    rig.fixture.settle();
    EXPECT_FALSE(rig.model().isScanningSilences.get());
    EXPECT_FALSE(tab.rippleTrimButton()->isEnabled()) << "the slider's write is pending";
    // Moves the time by the delay alone: the write goes out and starts its rescan, which is still
    // running at the next checks.
    rig.fixture.executor->advance(SilenceAndStemsTab::writeDelay);
    ASSERT_FALSE(tab.hasPendingWrite());
    EXPECT_TRUE(rig.model().isScanningSilences.get());
    EXPECT_FALSE(tab.rippleTrimButton()->isEnabled()) << "the write's rescan runs";
    rig.fixture.settle();
    // The changed padding has to leave some silences, or the button would stay disabled for lack
    // of them.
    ASSERT_GT(rig.model().totalDetectedSilenceCount(), 0);
    EXPECT_TRUE(tab.rippleTrimButton()->isEnabled());
    rig.actions->clear();
    click(tab.rippleTrimButton());
    EXPECT_EQ(rig.actions->calls, std::vector<std::string>{"rippleTrimAllDetectedSilences()"});
}

TEST(SilenceAndStemsTab, SliderDragsWriteOnceAfterTheyRestAndTheTrimWaitsMeanwhile) {
    TrimRig rig;
    auto& tab = rig.tab();
    rig.actions->clear();
    // Passes several positions on purpose: a write for each move would show up as several calls.
    rig.drag(SilenceAndStemsTab::threshold, {0.2, 0.4, 0.6, 1.0});
    // Nothing written yet: the texts show where the slider stands and the trim waits.
    EXPECT_TRUE(rig.actions->calls.empty());
    // The label follows the slider before the model does; the far right end stands for -18 dB.
    EXPECT_EQ(tab.valueLabel(SilenceAndStemsTab::threshold)->text(), "-18 dB");
    EXPECT_FALSE(tab.rippleTrimButton()->isEnabled());
    click(tab.rippleTrimButton());
    EXPECT_TRUE(rig.actions->calls.empty());

    rig.fixture.advance(SilenceAndStemsTab::writeDelay);
    rig.layout();
    // One edit for the whole drag, holding the last position.
    ASSERT_EQ(rig.actions->calls, (std::vector<std::string>{"editSilenceConfig"}));
    EXPECT_DOUBLE_EQ(rig.actions->silenceWrites[0].thresholdDB, -18);
    EXPECT_DOUBLE_EQ(rig.model().project.get().silenceConfig.thresholdDB, -18);
    EXPECT_EQ(tab.valueLabel(SilenceAndStemsTab::threshold)->text(), "-18 dB");

    // Both ends of the other two sliders, written together.
    rig.actions->clear();
    // No time passes between the two drags, so the second joins the write that is already waiting.
    // The left end of the duration slider is 0.15 s and the right end of the padding slider 0.3 s.
    rig.drag(SilenceAndStemsTab::minimumDuration, {0.5, 0.0});
    rig.drag(SilenceAndStemsTab::padding, {0.5, 1.0});
    rig.fixture.advance(SilenceAndStemsTab::writeDelay);
    rig.layout();
    ASSERT_EQ(rig.actions->silenceWrites.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.model().project.get().silenceConfig.minSilenceDuration, 0.15);
    EXPECT_DOUBLE_EQ(rig.model().project.get().silenceConfig.speechPadding, 0.3);
    EXPECT_EQ(tab.valueLabel(SilenceAndStemsTab::minimumDuration)->text(), "0.15s");
    EXPECT_EQ(tab.valueLabel(SilenceAndStemsTab::padding)->text(), "0.30s");
    // Slider edits are not undoable.
    EXPECT_FALSE(rig.model().undoManager().canUndo());
}

TEST(SilenceAndStemsTab, ValueTextsShowTheStoredSettings) {
    SorvikProject project = SorvikProject::starterSession();
    project.silenceConfig.thresholdDB = -42.7;
    project.silenceConfig.minSilenceDuration = 3;  // beyond the slider, as a file may hold it
    InspectorRig rig(true, project, SorvikInspectorTab::silenceStems);
    auto& tab = rig.tab<SilenceAndStemsTab>();
    // The fraction is cut off, not rounded: -42.7 reads -42 dB, where rounding would give -43.
    EXPECT_EQ(tab.valueLabel(SilenceAndStemsTab::threshold)->text(), "-42 dB");
    // The text comes from the stored value and isn't limited to the slider's range.
    EXPECT_EQ(tab.valueLabel(SilenceAndStemsTab::minimumDuration)->text(), "3.00s");
    // This project has no detections, which by itself keeps the trim disabled.
    EXPECT_EQ(tab.countLabel()->text(), "0");
    EXPECT_FALSE(tab.rippleTrimButton()->isEnabled());
    rig.setTurkish();
    EXPECT_EQ(tab.rippleTrimButton()->text(), "Tek Tıkla Kırp");
}

TEST(SilenceAndStemsTab, ButtonsCallTheirOperationsAndAStemPressWaitsForItsJob) {
    TrimRig rig;
    auto& tab = rig.tab();
    rig.actions->clear();
    click(tab.rescanButton());
    click(tab.splitButton());
    ASSERT_TRUE(rig.model().isBusy.get());
    // The same kind while it runs: ignored; the button still takes clicks.
    EXPECT_TRUE(tab.splitButton()->isEnabled());
    // This click leaves no entry in the list: the tab holds the call back although the button is
    // enabled. Once settle() has finished the job, the next click goes through.
    click(tab.splitButton());
    rig.fixture.settle();
    EXPECT_FALSE(rig.model().isBusy.get());
    click(tab.splitButton());
    rig.fixture.settle();
    EXPECT_EQ(rig.actions->calls, (std::vector<std::string>{"scanSilencesForAllClips()", "splitMidSideStemsOntoTracks()",
                                                            "splitMidSideStemsOntoTracks()"}));
    // Two splits, two pairs of stem tracks, four distinct files.
    const auto& tracks = rig.model().project.get().tracks;
    // A set, so a second split that used the first one's files again would leave two entries, not
    // four.
    std::set<std::string> stems;
    for (const auto& track : tracks)
        if (track.name.rfind("Stem", 0) == 0) stems.insert(track.clips.front().sourcePath);
    // rfind with position 0 matches only at the start of the name, so it picks the tracks whose
    // name begins with "Stem". Each of them needs at least one clip, since its first clip supplies
    // the path.
    EXPECT_EQ(stems.size(), 4u);
    // Folder export: cancelled without a folder chooser, so nothing runs and it stays pressable.
    click(tab.exportButton());
    click(tab.exportButton());
    // Counted, not compared as a whole list, because the calls from the steps above are still in
    // it.
    EXPECT_EQ(std::count(rig.actions->calls.begin(), rig.actions->calls.end(), "exportMidSideStemsToFolder()"), 2);
}

} // namespace
