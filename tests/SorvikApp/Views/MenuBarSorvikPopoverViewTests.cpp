/*
 * Checks the popover of the menu bar item: its status and loudness texts, its buttons, when it
 * follows the transport, and its drop zone. The texts are tested through static functions, without
 * a view. The other tests use PopoverRig, which shows a real popover on a fixture project and
 * writes both callbacks into one list, so their order can be compared. Recording and imports
 * finish later than the call that starts them, so tests let the fixture run before they look at
 * the model.
 */
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QAbstractButton>
#include <QTest>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Window/MenuBarSorvikPopoverView.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace {

using namespace sorvik::views;
using Popover = MenuBarSorvikPopoverView;

// Shows the popover right away, because a hidden one doesn't follow the transport. Both callbacks
// append to `events`.
struct PopoverRig {
    PopoverRig() {
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        fixture.start(timelineFixtureProject(fixture));
        view = std::make_unique<Popover>(
            model(), [this] { events.push_back("open studio"); }, QColor(255, 90, 120), [this] { events.push_back("quit"); });
        view->show();
        sorvik::test::processUIEvents();
    }
    // The view goes first: its callbacks write to `events` and it was built on the fixture's
    // model, so both have to outlive it.
    ~PopoverRig() { view.reset(); }
    SorvikStudioViewModel& model() { return *fixture.model; }
    void click(const char* id) { QTest::mouseClick(view->button(id), Qt::LeftButton); }

    StudioViewFixture fixture;
    std::vector<std::string> events;
    std::unique_ptr<Popover> view;
};

TEST(MenuBarPopover, StatusPrecedenceAndDisplayedLoudness) {
    // The arguments are recording, then playing; recording wins when both are true.
    EXPECT_EQ(Popover::status(true, true), Popover::Status::recording);
    EXPECT_EQ(Popover::status(false, true), Popover::Status::playing);
    EXPECT_EQ(Popover::status(false, false), Popover::Status::ready);
    EXPECT_EQ(Popover::statusText(Popover::Status::recording, ZarnLanguage::tr), "Kayıtta");
    EXPECT_EQ(Popover::statusText(Popover::Status::playing, ZarnLanguage::tr), "Oynatılıyor");
    EXPECT_EQ(Popover::statusText(Popover::Status::ready, ZarnLanguage::en), "Ready");

    AudioMeterSnapshot meters = AudioMeterSnapshot::silent();
    LoudnessMeasurement master = SorvikStudioViewModel::silentMeasurement();
    // While playing, the momentary level is shown if it lies above -69: -68.9 is, but -69 falls
    // back to the integrated -20. While stopped, the integrated value is shown whatever the meter
    // says, and -70 reads as -∞. -18.25 lies exactly between two tenths and gives -18.2, so
    // rounding away from zero would fail here.
    const struct {
        bool playing;
        double momentary;
        double integrated;
        const char* shown;
    } cases[] = {{false, -14, -70, "-∞ LUFS"},     {true, -68.9, -20, "-68.9 LUFS"}, {true, -69, -20, "-20.0 LUFS"},
                 {false, -14, -18.25, "-18.2 LUFS"}, {true, -14, -20, "-14.0 LUFS"}};
    for (const auto& c : cases) {
        meters.momentaryLUFS = c.momentary;
        master.integratedLUFS = c.integrated;
        EXPECT_EQ(Popover::displayedLUFS(c.playing, meters, master), c.shown) << c.momentary;
    }
}

TEST(MenuBarPopover, ButtonsCallTheModelAndOpenTheStudio) {
    PopoverRig rig;
    EXPECT_EQ(rig.view->statusLabelText(), "Ready");
    rig.click("play");
    EXPECT_TRUE(rig.model().isPlaying.get());
    EXPECT_EQ(rig.view->statusLabelText(), "Playing");
    rig.click("record");
    // The take needs some transport steps to start. Playback is still on, so the label also shows
    // that recording takes precedence in the live view.
    rig.fixture.runTransport(6);
    EXPECT_EQ(rig.view->statusLabelText(), "Recording");
    // The same two buttons end what they started: the first click stops the take, the second stops
    // playback.
    rig.click("record");
    rig.click("play");
    rig.fixture.settle();
    EXPECT_FALSE(rig.model().isPlaying.get());

    // "-16 LUFS" keeps the project's own target.
    rig.model().updateMasteringSettings([](MasteringChainSettings& settings) { settings.targetLUFS = -23; });
    rig.click("normalize");
    // -23 differs from the -16 on the button, so a press that wrote the button's number would fail
    // here.
    EXPECT_EQ(rig.model().project.get().mastering.targetLUFS, -23);

    rig.events.clear();
    rig.click("openStudio");
    rig.click("quit");
    // A tap on the drop zone brings the studio up, then asks for files.
    QTest::mouseClick(rig.view->dropZone(), Qt::LeftButton);
    // The tap on the drop zone shows up as the second "open studio"; asking for files leaves no
    // entry of its own.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"open studio", "quit", "open studio"}));
}

TEST(MenuBarPopover, AClosedPopoverFollowsTheTransportOnlyOnceItOpens) {
    PopoverRig rig;
    const QString shown = rig.view->detailText();
    rig.view->hide();
    // Moves the playhead while the popover is hidden, so the old text can stay only if the view
    // ignores the change.
    rig.model().seek(83.5);
    rig.fixture.settle();
    // Closed, the transport's 60 Hz changes cost it nothing.
    EXPECT_EQ(rig.view->detailText(), shown);
    rig.view->show();
    sorvik::test::processUIEvents();
    EXPECT_NE(rig.view->detailText(), shown);
    // Compared with the model's own playhead, not with 83.5, so the check doesn't rest on how
    // seek() treats its argument.
    EXPECT_TRUE(rig.view->detailText().endsWith(QString::fromStdString(
        SorvikTimeFormatter::chapterTimestamp(rig.model().playheadTime.get()))))
        << rig.view->detailText().toStdString();
}

TEST(MenuBarPopover, DropImportsEachLocalFileThenOpensTheStudio) {
    PopoverRig rig;
    const auto url = [](const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };
    QMimeData text;
    text.setText("not a file");
    // The event keeps only a pointer to the mime data, so `text` has to outlive it. sendEvent()
    // delivers at once, and the result can be read on the next line.
    QDragEnterEvent hover(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.view->dropZone(), &hover);
    EXPECT_FALSE(hover.isAccepted());
    EXPECT_FALSE(rig.view->isDropTargeted());
    // A drop is refused on its own account too, not just the hover before it.
    QDropEvent refused(QPointF(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.view->dropZone(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    const auto& before = rig.model().project.get();
    std::size_t clipsBefore = 0;
    // Counted over all tracks, so it doesn't matter which track an import lands on.
    for (const auto& track : before.tracks) clipsBefore += track.clips.size();
    QMimeData files;
    // The web address stands between the two local files, which shows that it is skipped without
    // ending the import.
    files.setUrls({url(rig.fixture.writeTone("One.wav", 1)), QUrl("https://example.com/b.wav"),
                   url(rig.fixture.writeTone("Two.wav", 1))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.view->dropZone(), &enter);
    EXPECT_TRUE(rig.view->isDropTargeted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.view->dropZone(), &drop);
    // The drop itself ends the highlight; no leave event is sent.
    EXPECT_FALSE(rig.view->isDropTargeted());
    EXPECT_TRUE(drop.isAccepted());
    rig.fixture.settle();
    std::size_t clipsAfter = 0;
    for (const auto& track : rig.model().project.get().tracks) clipsAfter += track.clips.size();
    // Two new clips for three addresses, counted after settle() because the imports finish later
    // than the drop.
    EXPECT_EQ(clipsAfter, clipsBefore + 2);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"open studio", "open studio"}));
}

} // namespace
