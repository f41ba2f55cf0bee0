/*
 * Exercises the timeline view from pointer and drop events to pixels. A rig starts a fixture
 * model, shows the view at a fixed size and converts canvas points, where x is pixels per second
 * times time, into widget points under the current scroll. Pointer tests click or drag and read
 * playhead and selection from the model; drop tests send Qt events to the track area and let the
 * queued imports run; render tests grab the view as an image and compare colours or count layer
 * paints. Layout tests watch the scroll bar, the banner and the clip bar follow the model.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <sys/stat.h>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Timeline/SelectedClipBarView.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Timeline/TimelineCanvasWidget.hpp"
#include "SorvikApp/Views/Timeline/TimelineToolbarView.hpp"
#include "SorvikApp/Views/Timeline/WaveformTimelineCanvasView.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

using namespace sorvik::views;
using sorvik::test::averageColor;
using sorvik::test::processUIEvents;
using sorvik::test::renderWidget;

// Handed to the view and also used as the expected colour of the playhead line.
const QColor accent(255, 90, 120);

// A timeline over the fixture's view model, shown at 1280 x 600.
struct TimelineRig {
    // The order matters: language and project come first, the playhead is set to 0 before the view
    // exists, and events run at the end so that sizes and layout are settled before a test asks
    // for positions.
    explicit TimelineRig(std::optional<SorvikProject> project = std::nullopt) {
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        fixture.start(project ? project : std::optional(timelineFixtureProject(fixture)));
        model().seek(0);
        view = std::make_unique<WaveformTimelineCanvasView>(model(), accent);
        view->resize(1280, 600);
        view->show();
        processUIEvents();
    }
    // The view is destroyed before the fixture whose model it refers to.
    ~TimelineRig() { view.reset(); }
    SorvikStudioViewModel& model() { return *fixture.model; }
    TimelineCanvasWidget& canvas() { return *view->canvas(); }
    // A canvas point (x = pps * time) in the canvas widget.
    QPoint at(double x, double y) { return QPoint(int(x) - canvas().scroll().x(), int(y) - canvas().scroll().y()); }
    // The conversion cuts x down to a whole pixel. Tests that expect an exact time therefore use
    // times whose product with the zoom is a whole number.
    void click(double x, double y) { QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at(x, y)); }
    const AudioTrack& track(std::size_t index) { return model().project.get().tracks[index]; }

    StudioViewFixture fixture;
    std::unique_ptr<WaveformTimelineCanvasView> view;
};

// A y inside the given lane: 28 points of ruler, 93 from one lane to the next, then 40 into the
// lane. Lane 0 gives 68, lane 1 gives 161.
double lane(std::size_t index) { return 28 + 93 * double(index) + 40; }

TEST(WaveformTimelinePointer, RulerClicksSeekOnlyLaneClicksSelectOnRelease) {
    TimelineRig rig;
    const double pps = rig.model().zoomPixelsPerSecond.get();
    const auto firstClip = rig.track(0).clips[0].id;
    // The first clip is selected from the start, which lets the ruler click below prove that it
    // keeps a selection.
    ASSERT_EQ(rig.model().selectedClipID.get(), firstClip);

    // The ruler: the playhead moves, the selection stays.
    rig.click(pps * 4, 10);
    EXPECT_DOUBLE_EQ(rig.model().playheadTime.get(), 4);
    EXPECT_EQ(rig.model().selectedClipID.get(), firstClip);

    // An empty part of the second lane selects its track and clears the clip.
    rig.click(pps * 1, lane(1));
    EXPECT_EQ(rig.model().selectedTrackID.get(), rig.track(1).id);
    EXPECT_EQ(rig.model().selectedClipID.get(), std::nullopt);

    // A clip of the third lane; its 5-point margin counts too.
    rig.click(pps * 2, 28 + 93 * 2 + 1);
    EXPECT_EQ(rig.model().selectedClipID.get(), rig.track(2).clips[0].id);

    // Below the last lane: only the playhead moves.
    rig.click(pps * 5, 28 + 93 * 3 + 20);
    EXPECT_DOUBLE_EQ(rig.model().playheadTime.get(), 5);
    EXPECT_EQ(rig.model().selectedClipID.get(), rig.track(2).clips[0].id);
}

TEST(WaveformTimelinePointer, DraggingSeeksEveryStepAndSelectsOnlyWhereItIsReleased) {
    TimelineRig rig;
    const double pps = rig.model().zoomPixelsPerSecond.get();
    // Cleared so that a selection seen later can only come from the release.
    rig.model().selectedClipID.set(std::nullopt);
    QTest::mousePress(&rig.canvas(), Qt::LeftButton, {}, rig.at(pps * 1, lane(0)));
    EXPECT_DOUBLE_EQ(rig.model().playheadTime.get(), 1);
    // The pointer is now over another lane with the button still down: time follows, selection
    // does not.
    QTest::mouseMove(&rig.canvas(), rig.at(pps * 3.5, lane(1)));
    EXPECT_DOUBLE_EQ(rig.model().playheadTime.get(), 3.5);
    EXPECT_EQ(rig.model().selectedClipID.get(), std::nullopt);
    // The release point decides, not the press: the drag began on the first lane but selects in
    // the second.
    QTest::mouseRelease(&rig.canvas(), Qt::LeftButton, {}, rig.at(pps * 4, lane(1)));
    EXPECT_EQ(rig.model().selectedTrackID.get(), rig.track(1).id);
    EXPECT_EQ(rig.model().selectedClipID.get(), rig.track(1).clips[0].id);

    // Left of time 0 seeks to 0.
    QTest::mousePress(&rig.canvas(), Qt::LeftButton, {}, rig.at(pps * 2, lane(0)));
    // Given in widget coordinates, not through the rig's conversion, so the point lies left of the
    // widget itself.
    QTest::mouseMove(&rig.canvas(), QPoint(-30, int(lane(0))));
    EXPECT_DOUBLE_EQ(rig.model().playheadTime.get(), 0);
    QTest::mouseRelease(&rig.canvas(), Qt::LeftButton, {}, QPoint(-30, int(lane(0))));
}

TEST(WaveformTimelinePointer, TouchingClipsAndShortClipsAreHitByTimeAlone) {
    // A second fixture, because the wave file is needed before the rig and its own fixture exist.
    // Declared first, it outlives the rig that uses its file.
    StudioViewFixture files;
    const auto tone = files.writeTone("a.wav", 2);
    TimelineRig rig(projectOf({{clipOf(tone, 2, 0), clipOf(tone, 2, 2), clipOf(tone, 0.05, 6)}}));
    const double pps = rig.model().zoomPixelsPerSecond.get();
    // 2 s is the end of the first clip and the start of the second. The first one wins, so a
    // clip's end counts as part of it and the earlier clip is taken.
    rig.click(pps * 2, lane(0));
    EXPECT_EQ(rig.model().selectedClipID.get(), rig.track(0).clips[0].id);
    // Inside the short clip's drawn 14 points but past its end.
    rig.click(pps * 6.1, lane(0));
    EXPECT_EQ(rig.model().selectedClipID.get(), std::nullopt);
}

TEST(WaveformTimelineDrop, ImportsEachLocalFileIntoTheSelectedTrackAndRefusesTheRest) {
    TimelineRig rig;
    auto& area = *rig.view->trackArea();
    const auto a = rig.fixture.writeTone("Drop A.wav", 1);
    const auto b = rig.fixture.writeTone("Drop B.wav", 1.5);
    const auto c = rig.fixture.writeTone("Drop C.wav", 0.5);
    const auto folder = rig.fixture.folder / "Folder.wav";
    // The folder and the pipe both carry a .wav name, so a check of the extension alone would let
    // them through.
    std::filesystem::create_directories(folder);
    const auto fifo = rig.fixture.folder / "Pipe.wav";
    // Opening a pipe for reading normally blocks until a writer appears, so it has to be refused
    // without being opened that way.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto url = [](const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };

    // Sends a drag enter and then a drop, and returns whether the area lit up as a target and
    // whether the drop was accepted. The drop is sent even after a refused enter, so both handlers
    // have to refuse on their own.
    const auto drop = [&](QMimeData& data) {
        QDragEnterEvent enter(QPoint(600, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&area, &enter);
        // Read between the two events, because the drop has to clear the mark again.
        const bool targeted = area.isDropTargeted();
        QDropEvent event(QPointF(600, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&area, &event);
        EXPECT_FALSE(area.isDropTargeted());
        return std::pair{targeted, event.isAccepted()};
    };

    // Refused: a remote URL, a folder, a FIFO, plain text.
    for (const QList<QUrl>& urls : {QList<QUrl>{QUrl("https://example.com/a.wav")}, QList<QUrl>{url(folder)},
                                    QList<QUrl>{url(fifo)}}) {
        QMimeData data;
        data.setUrls(urls);
        EXPECT_EQ(drop(data), std::pair(false, false)) << urls.front().toString().toStdString();
    }
    // A file name as plain text carries no URL and must not be taken for a file.
    QMimeData text;
    text.setText("Drop A.wav");
    EXPECT_EQ(drop(text), std::pair(false, false));

    // Three files (with a refused one among them): three imports, each at the selected track's end.
    rig.model().selectedTrackID.set(rig.track(1).id);
    // Kept so that the new clips can be found behind those the track already has.
    const std::size_t before = rig.track(1).clips.size();
    QMimeData files;
    // One usable file is enough to accept the drop; the remote URL in the middle is skipped
    // without disturbing the order of the others.
    files.setUrls({url(a), QUrl("https://example.com/x.wav"), url(b), url(c)});
    EXPECT_EQ(drop(files), std::pair(true, true));
    EXPECT_EQ(rig.track(1).clips.size(), before) << "imports run later, on the main thread";
    rig.fixture.settle();
    // Taken only after settling, since the imports change this list and could leave an earlier
    // reference dangling.
    const auto& clips = rig.track(1).clips;
    ASSERT_EQ(clips.size(), before + 3);
    EXPECT_EQ(clips[before].name, "Drop A");
    EXPECT_EQ(clips[before + 1].name, "Drop B");
    EXPECT_EQ(clips[before + 2].name, "Drop C");
    // The second import starts where the first one ends, so each import sees the result of the one
    // before it.
    EXPECT_DOUBLE_EQ(clips[before + 1].timelineStart, clips[before].timelineStart + clips[before].duration);
}

// The colour inside a small box around a canvas point of the rendered timeline, scrolled into view.
QColor probe(TimelineRig& rig, double x, double y, QSize box = QSize(3, 3)) {
    // Places the point 400 pixels from the left edge where the scroll range allows. Points with x
    // below 400 leave the scroll at 0.
    rig.view->trackArea()->horizontalBar()->setValue(int(std::max(0.0, x - 400)));
    processUIEvents();
    const QImage image = renderWidget(*rig.view);
    // Computed after scrolling, because the conversion uses the current scroll, and mapped to the
    // whole view, because that is what the image shows.
    const QPoint origin = rig.canvas().mapTo(rig.view.get(), rig.at(x, y));
    return averageColor(image, QRect(origin.x() - box.width() / 2, origin.y() - box.height() / 2, box.width(),
                                     box.height()));
}

TEST(WaveformTimelineRender, FixtureShowsItsRegionsAtThreeZooms) {
    TimelineRig rig;
    // Parks the playhead at 2.25 s, away from the times probed for clips, silence and chapter
    // flag, so its line does not tint them.
    rig.model().seek(2.25);
    for (const double pps : {25.0, 110.0, 360.0}) {
        rig.model().zoomPixelsPerSecond.set(pps);
        // Host (coral): the body under its waveform's middle is reddish-violet; guest (cyan) is blue-green.
        const QColor host = probe(rig, pps * 1.0, 28 + 5 + 18 + 6);
        // Colours are compared by channel differences with a margin, since the sampled box mixes
        // body, waveform and background.
        EXPECT_GT(host.red(), host.green() + 30) << pps;
        const QColor guest = probe(rig, pps * 4.0, 28 + 93 + 5 + 18 + 6);
        EXPECT_GT(guest.blue(), guest.red() + 20) << pps;
        // The silence of the host clip (2.5 s ... 3.5 s on the timeline) is red.
        const QColor silence = probe(rig, pps * 3.1, 28 + 5 + 18 + 8);
        EXPECT_GT(silence.red(), silence.blue() + 30) << pps;
        EXPECT_GT(silence.red(), 120) << pps;
        // The chapter flag at 6.5 s is amber, above its title.
        const QColor flag = probe(rig, pps * 6.5 + 60, 3, QSize(5, 1));
        EXPECT_GT(flag.red(), 200) << pps;
        EXPECT_LT(flag.blue(), 140) << pps;
        // The playhead's line is the accent.
        const QColor line = probe(rig, pps * 2.25, 400, QSize(1, 60));
        // The box covers about y 370 to 430, below the last lane's end at 307, so no clip colour
        // mixes into the line.
        EXPECT_GT(line.red(), 200) << pps;
        EXPECT_LT(std::abs(line.green() - accent.green()), 40) << pps;
    }
}

TEST(WaveformTimelineRender, PlaybackRepaintsOnlyThePlayheadWhileZoomAndEditsRepaintTheLayer) {
    TimelineRig rig;
    (void)renderWidget(*rig.view);
    // The first rendering fills the static layer; only paints after this baseline count.
    const auto layerPaints = rig.canvas().staticLayerPaints();
    // Ten playhead steps from 0.1 to 1 s, each with a forced paint of a small corner, must reuse
    // the stored layer.
    for (int frame = 1; frame <= 10; ++frame) {
        rig.model().seek(frame * 0.1);
        rig.canvas().repaint(QRect(0, 0, 20, 20));
    }
    processUIEvents();
    EXPECT_EQ(rig.canvas().staticLayerPaints(), layerPaints);

    rig.model().zoomPixelsPerSecond.set(200);
    // repaint() paints at once, so the zoom and the later edit are counted one by one instead of
    // being merged into a single paint.
    rig.canvas().repaint();
    EXPECT_EQ(rig.canvas().staticLayerPaints(), layerPaints + 1);
    rig.model().addChapterAtPlayhead("Later");
    rig.canvas().repaint();
    EXPECT_EQ(rig.canvas().staticLayerPaints(), layerPaints + 2);
}

TEST(WaveformTimelineLayout, PlaybackTurnsThePageWhenThePlayheadLeavesTheView) {
    TimelineRig rig;
    rig.model().zoomPixelsPerSecond.set(360);
    QScrollBar& bar = *rig.view->trackArea()->horizontalBar();
    ASSERT_EQ(bar.value(), 0);
    // Seeking by hand leaves the scroll alone.
    rig.model().seek(6);
    EXPECT_EQ(bar.value(), 0);
    // Back to x = 900, inside the first page, so that playback itself crosses the edge: one second
    // adds 360 pixels.
    rig.model().seek(2.5);
    rig.model().play();
    ASSERT_TRUE(rig.model().isPlaying.get());
    rig.fixture.runTransport(60); // one second: past the right edge at 360 px/s
    const double x = 360 * rig.model().playheadTime.get();
    EXPECT_GT(bar.value(), 0);
    // Only asks that the playhead is within the visible page, not where on the page it lands.
    EXPECT_GE(x, bar.value());
    EXPECT_LE(x, bar.value() + rig.canvas().width());
    rig.model().stop();
}

TEST(WaveformTimelineLayout, BannerAndClipBarFollowTheProjectAndSelection) {
    TimelineRig rig(SorvikProject::starterSession());
    EXPECT_FALSE(rig.view->banner()->isHidden());
    EXPECT_TRUE(rig.view->clipBar()->isHidden());
    QTest::mouseClick(rig.view->banner()->demoButton(), Qt::LeftButton);
    // The demo session is not expected to be ready right after the click; settling lets its
    // loading finish.
    rig.fixture.settle();
    EXPECT_TRUE(rig.view->banner()->isHidden());
    ASSERT_TRUE(rig.model().selectedClip());
    EXPECT_FALSE(rig.view->clipBar()->isHidden());
    // Deleting leaves nothing selected, and the clip bar has to hide in the same call, without
    // events being processed.
    rig.model().deleteSelectedClip(true);
    EXPECT_TRUE(rig.view->clipBar()->isHidden());
}

} // namespace
