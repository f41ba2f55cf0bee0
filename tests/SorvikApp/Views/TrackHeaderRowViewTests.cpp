/*
 * Drives the track header column and the selected clip's bar with real mouse events and reads the
 * outcome back from the view model. A widget test starts a fixture, builds a view on its model,
 * finds controls by type or caption, clicks or drags them and compares the stored track or clip.
 * The text and limit helpers are static and are checked through tables without a window. The
 * fixture is declared before the view so that the model outlives the widgets built on it.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Timeline/SelectedClipBarView.hpp"
#include "SorvikApp/Views/Controls/StudioPlainButtons.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "SorvikApp/Views/Timeline/TrackHeaderRowView.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace {

using namespace sorvik::views;

// Returns the first descendant of the given type, or null when there is none. The caption filter
// exists for button types alone; for any other widget the text argument is ignored and the first
// match wins.
template <typename Widget>
Widget* child(QWidget& parent, const QString& text = {}) {
    for (Widget* widget : parent.findChildren<Widget*>()) {
        if constexpr (std::is_base_of_v<QAbstractButton, Widget>) {
            if (!text.isEmpty() && widget->text() != text) continue;
        }
        return widget;
    }
    return nullptr;
}

TEST(TrackHeaderRow, VolumeTextIsAWholePercent) {
    // 0.854 is 85.4 percent and drops to 85%, while 1.8 shows as 180%: the text is not capped at
    // 100 or at the slider's own end.
    const struct {
        double volume;
        const char* text;
    } cases[] = {{1, "100%"}, {0, "0%"}, {0.5, "50%"}, {1.8, "180%"}, {0.854, "85%"}};
    for (const auto& c : cases) EXPECT_EQ(TrackHeaderRowView::volumeText(c.volume), c.text) << c.volume;
}

TEST(TrackHeaderRow, ControlsWriteThroughTheViewModel) {
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    StudioViewFixture fixture;
    SorvikStudioViewModel& model = fixture.start(projectOf({{}}));
    TrackHeaderColumnView column(model, 212, 28, 92, QColor(255, 90, 120));
    column.resize(212, 400);
    column.show();
    // Fatal on a mismatch, because the next lines index into the rows.
    ASSERT_EQ(column.rows().size(), 1u);
    // One track: no remove button; a second track brings it to both rows.
    EXPECT_TRUE(child<StudioSymbolButton>(*column.rows()[0])->isHidden());
    model.addTrack();
    ASSERT_EQ(column.rows().size(), 2u);
    for (auto* row : column.rows()) EXPECT_FALSE(child<StudioSymbolButton>(*row)->isHidden());

    // These references are used up to the removal below, so mute, solo, arm and slider edits have
    // to update the rows in place; rebuilt rows would leave them dangling.
    auto& first = *column.rows()[0];
    auto& second = *column.rows()[1];
    // Returns a copy taken at the moment of the call, so each check has to call it again to see
    // the latest edit.
    const auto track = [&](std::size_t index) { return model.project.get().tracks[index]; };
    QTest::mouseClick(child<TrackStateButton>(first, "M"), Qt::LeftButton);
    EXPECT_TRUE(track(0).isMuted);
    EXPECT_TRUE(child<TrackStateButton>(*column.rows()[0], "M")->isActive());
    QTest::mouseClick(child<TrackStateButton>(first, "S"), Qt::LeftButton);
    EXPECT_TRUE(track(0).isSolo);
    // Arming an armed track keeps it armed; arming another moves the arm.
    QTest::mouseClick(child<TrackStateButton>(first, "R"), Qt::LeftButton);
    EXPECT_TRUE(track(0).isArmedForRecord);
    QTest::mouseClick(child<TrackStateButton>(second, "R"), Qt::LeftButton);
    EXPECT_FALSE(track(0).isArmedForRecord);
    EXPECT_TRUE(track(1).isArmedForRecord);

    // A click on the free area selects the track.
    QTest::mouseClick(&second, Qt::LeftButton, {}, QPoint(120, 8));
    EXPECT_EQ(model.selectedTrackID.get(), track(1).id);

    // Dragging the volume slider to its right end stores 1.5; the pan slider's left end -1.
    auto* volume = child<StudioValueSlider>(second);
    // The drag ends 40 points past the slider, so this also checks that an overshoot is held at
    // the upper bound.
    QTest::mousePress(volume, Qt::LeftButton, {}, QPoint(2, 5));
    QTest::mouseMove(volume, QPoint(volume->width() + 40, 5));
    QTest::mouseRelease(volume, Qt::LeftButton, {}, QPoint(volume->width() + 40, 5));
    EXPECT_DOUBLE_EQ(track(1).volume, 1.5);
    // Both sliders have the same type, so they are told apart by order: volume first, pan second.
    // Swapping them in the row would break these checks.
    auto sliders = second.findChildren<StudioValueSlider*>();
    ASSERT_EQ(sliders.size(), 2);
    QTest::mouseClick(sliders[1], Qt::LeftButton, {}, QPoint(0, 5));
    EXPECT_DOUBLE_EQ(track(1).pan, -1);

    // Removing a track removes its row.
    QTest::mouseClick(child<StudioSymbolButton>(first), Qt::LeftButton);
    // Lets queued UI work finish before the rows are counted. The first row is not to be touched
    // after this click.
    sorvik::test::processUIEvents();
    EXPECT_EQ(column.rows().size(), 1u);
}

TEST(SelectedClipBar, TextsAndFadeRange) {
    // The range runs from the start on the timeline to start plus duration: 1.5 + 8.4 = 9.9 s.
    AudioClip clip(ZarnUUID::random(), "Intro", "/a.wav", 0, 8.4, std::nullopt, 1.5, 0, 0, 0, 1, 0);
    EXPECT_EQ(SelectedClipBarView::rangeText(clip), "00:01.500 → 00:09.900 (8.40s)");
    // The sign is written for zero too, and -40 passes unchanged although the gain slider ends at
    // -24.
    const struct {
        double gain;
        const char* text;
    } gains[] = {{0, "+0.0 dB"}, {-6.5, "-6.5 dB"}, {18, "+18.0 dB"}, {-40, "-40.0 dB"}};
    for (const auto& g : gains) EXPECT_EQ(SelectedClipBarView::gainText(g.gain), g.text);
    // The limit is half the duration, at most 3 s and at least 0: 4 s gives 2, 10 s gives min(5,
    // 3) = 3. A negative or NaN duration gives 0.
    const struct {
        double duration;
        double limit;
    } fades[] = {{4, 2}, {10, 3}, {0, 0}, {-2, 0}, {NAN, 0}};
    for (const auto& f : fades) EXPECT_EQ(SelectedClipBarView::fadeLimit(f.duration), f.limit) << f.duration;
}

TEST(SelectedClipBar, EachSliderChangesOnlyItsOwnValue) {
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    StudioViewFixture fixture;
    const auto tone = fixture.writeTone("c.wav", 8);
    SorvikStudioViewModel& model = fixture.start(projectOf({{clipOf(tone, 8, 0, -3, 0.5, 0.5)}}));
    SelectedClipBarView bar(model, QColor(255, 90, 120));
    bar.resize(1100, 40);
    bar.show();
    sorvik::test::processUIEvents();
    // The fade-in slider's right end: 3 s (min(4, 3)).
    QTest::mouseClick(bar.fadeInSlider(), Qt::LeftButton, {}, QPoint(bar.fadeInSlider()->width() - 1, 5));
    // The test never selects a clip itself; it relies on the started model having one selected.
    // This is a copy, so it is read again after the next click.
    auto clip = *model.selectedClip();
    EXPECT_DOUBLE_EQ(clip.fadeIn, 3);
    EXPECT_DOUBLE_EQ(clip.gainDB, -3);
    EXPECT_DOUBLE_EQ(clip.fadeOut, 0.5);
    QTest::mouseClick(bar.gainSlider(), Qt::LeftButton, {}, QPoint(0, 5));
    clip = *model.selectedClip();
    EXPECT_DOUBLE_EQ(clip.gainDB, -24);
    EXPECT_DOUBLE_EQ(clip.fadeIn, 3);
    EXPECT_DOUBLE_EQ(clip.fadeOut, 0.5);
}

// The name keeps its natural width while the bar has room; only a full bar shortens it.
TEST(SelectedClipBar, NameTakesItsNaturalWidthUntilTheBarIsFull) {
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    StudioViewFixture fixture;
    const auto tone = fixture.writeTone("c.wav", 8);
    AudioClip clip = clipOf(tone, 8, 0, 0, 0, 0);
    clip.name = "Podcast Voice Demo";
    SorvikStudioViewModel& model = fixture.start(projectOf({{clip}}));
    SelectedClipBarView bar(model, QColor(255, 90, 120));
    auto* name = bar.findChild<InspectorElidedText*>();
    ASSERT_NE(name, nullptr);
    // Widths run downward on one bar, so the last case also shows that a name already drawn whole
    // gets shortened when room runs out.
    const struct {
        int width;
        bool whole;
    } cases[] = {{1100, true}, {900, true}, {560, false}};
    bar.show();
    for (const auto& c : cases) {
        bar.resize(c.width, 40);
        // The new width reaches the name through the layout, which may need pending events to run
        // first.
        sorvik::test::processUIEvents();
        EXPECT_EQ(name->shownText() == "Podcast Voice Demo", c.whole) << c.width << ": " << name->shownText().toStdString();
        if (!c.whole) EXPECT_TRUE(name->shownText().endsWith(QStringLiteral("…")));
        EXPECT_EQ(name->toolTip(), "Podcast Voice Demo");
    }
}

} // namespace
