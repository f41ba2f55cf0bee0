/*
 * Drives the studio's shell from outside: it launches, opens URLs, chooses menu items, closes the
 * window, raises SIGTERM and passes items from one launch to another over a Unix socket. Shell
 * tests build a ShellRig, act through its delegate and read the outcome from the view model, the
 * window or the tray's log. Tests that listen or connect first point XDG_RUNTIME_DIR at a fresh
 * folder, because the socket's path comes from it. A server in the test process moves on only
 * while the test handles Qt events, so waits here are loops that keep processing them. The
 * language and the saved window frame are shared across the process, so the rig sets the one and
 * removes the other.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <poll.h>
#include <thread>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Process/ZarnChildProcess.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Controllers/SorvikAppDelegate.hpp"
#include "SorvikApp/Controllers/SorvikMainMenu.hpp"
#include "SorvikApp/Controllers/SorvikSingleInstance.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "SorvikCore/Services/SorvikProjectStoreError.hpp"
#include "SorvikApp/Controllers/SorvikTerminationSignals.hpp"
#include "SorvikApp/Views/Inspector/AUv3EffectsTab.hpp"
#include "SorvikApp/Views/Inspector/ChaptersTab.hpp"
#include "SorvikApp/Views/FakeStatusTray.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Window/MainSorvikStudioView.hpp"
#include "SorvikApp/Views/Inspector/MasteringInspectorView.hpp"
#include "SorvikApp/Views/Timeline/TimelineCanvasWidget.hpp"
#include "SorvikApp/Views/Timeline/TrackHeaderRowView.hpp"
#include "SorvikApp/Views/Transport/TransportMeterBarView.hpp"
#include "SorvikApp/Views/Timeline/WaveformTimelineCanvasView.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

// posix_spawn takes the child's environment as an argument. Passing this process's own carries the
// XDG_RUNTIME_DIR override along, and that is how the spawned program finds the test's socket.
extern char** environ;

namespace {

using namespace sorvik::views;
using sorvik::test::processUIEvents;

// A launched shell over the fixture's view model with a fake status area and no suite bus.
struct ShellRig {
    // The order counts: language, tray availability, project and settings are all in place before
    // the delegate launches, because the launch decides from them whether the window appears.
    explicit ShellRig(bool startInMenuBarOnly = true, bool statusArea = true, bool studioRoot = false) {
        // The language is process-wide and a test may have left another one behind; the titles
        // checked later are the English ones.
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        tray->available = statusArea;
        tone = fixture.writeTone("Guest.wav", 2);
        fixture.start(timelineFixtureProject(fixture));
        fixture.model->updateSettings([&](SorvikAppSettings& s) { s.startInMenuBarOnly = startInMenuBarOnly; });
        SorvikAppDelegate::Services services;
        // The tray gets its own share of the log, so a test can still read the log, its destroyed
        // flag included, after the tray itself is gone.
        services.makeTray = [log = tray] { return std::make_unique<FakeStatusTray>(log); };
        // An empty widget is enough where only the window's visibility counts. With studioRoot the
        // services keep their own root view, which the focus test needs for its inspector,
        // timeline and transport.
        if (!studioRoot) services.rootView = [](SorvikStudioViewModel&) { return new QWidget; };
        services.listenForSuiteCommands = false;
        // The model moves into the delegate here. From now on tests reach it through model(), not
        // through fixture.model.
        delegate = std::make_unique<SorvikAppDelegate>(std::move(fixture.model), services);
        delegate->applicationDidFinishLaunching();
        processUIEvents();
    }
    ~ShellRig() {
        // The delegate goes first so that a frame saved while its window comes down is removed as
        // well. The other way round, a remembered size could reach the next test, which expects
        // the default one.
        delegate.reset();
        ZarnUserDefaults::shared().remove(SorvikStudioWindowController::frameAutosaveName);
    }
    SorvikStudioViewModel& model() { return delegate->viewModel(); }
    // The window may not have been built yet when the shell starts in the menu bar, so a null
    // window counts as not shown.
    bool windowShown() {
        QMainWindow* window = delegate->studioWindowController()->window();
        return window && window->isVisible();
    }
    // Adds up the clips of all tracks, so an imported file or a recorded take counts whichever
    // track it lands on.
    std::size_t clipCount() {
        std::size_t count = 0;
        for (const AudioTrack& track : model().project.get().tracks) count += track.clips.size();
        return count;
    }

    // Declared first and therefore destroyed last: the delegate's model came from this fixture,
    // and its store and device should outlast it.
    StudioViewFixture fixture;
    std::shared_ptr<TrayLog> tray = std::make_shared<TrayLog>();
    std::filesystem::path tone;
    std::unique_ptr<SorvikAppDelegate> delegate;
};

// The setting alone decides while a status area exists. Without one, a launch that asks for the
// menu bar only still shows the window, as there would be nothing else to click.
TEST(StudioShellLaunch, WindowAtLaunchFollowsTheSettingUnlessThereIsNoStatusArea) {
    struct Case {
        bool menuBarOnly, statusArea, shown;
    };
    for (const Case& c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true}}) {
        // Prints the two flags as digits: "10" is the case that asks for the menu bar only and has
        // no status area.
        SCOPED_TRACE(std::to_string(c.menuBarOnly) + std::to_string(c.statusArea));
        ShellRig rig(c.menuBarOnly, c.statusArea);
        EXPECT_EQ(rig.windowShown(), c.shown);
        EXPECT_TRUE(rig.tray->visible);
        ASSERT_NE(rig.delegate->menuBarController(), nullptr);
    }
}

TEST(StudioShellURLs, EachCommandRunsItsOperationWithTheWindowShownOrLeftAlone) {
    // Static so that the captureless checks in the table can read it. It is taken again from each
    // new rig before the URL is opened.
    static std::size_t baseline = 0;
    struct Case {
        std::string url; // "%TONE%" stands for the test file
        bool shown;
        // May be empty when the window's state is the whole expectation; the loop tests it before
        // calling, since calling an empty std::function throws.
        std::function<void(ShellRig&)> check;
    };
    // The rig starts with its window hidden, so true means the command itself brought the window
    // up. Scheme and command ignore case. A target of -19 is kept while -50 comes out as -30, the
    // limit. A bare absolute path imports like an open URL, and an unknown command, a relative
    // path or a foreign scheme changes neither the clips nor the window.
    const std::vector<Case> cases{
        {"sorvik://studio", true, [](ShellRig& rig) { EXPECT_FALSE(rig.model().isPlaying.get()); }},
        {"SORVIK://Window", true, {}},
        {"sorvik://play", false, [](ShellRig& rig) { EXPECT_TRUE(rig.model().isPlaying.get()); }},
        {"sorvik://normalize?lufs=-19", true,
         [](ShellRig& rig) { EXPECT_EQ(rig.model().project.get().mastering.targetLUFS, -19); }},
        {"sorvik://master?lufs=-50", true,
         [](ShellRig& rig) { EXPECT_EQ(rig.model().project.get().mastering.targetLUFS, -30); }},
        {"sorvik://record", true, [](ShellRig& rig) { EXPECT_TRUE(rig.model().isRecording.get()); }},
        {"sorvik://open?path=%TONE%", true, [](ShellRig& rig) { EXPECT_EQ(rig.clipCount(), baseline + 1); }},
        {"%TONE%", true, [](ShellRig& rig) { EXPECT_EQ(rig.clipCount(), baseline + 1); }},
        {"sorvik://launch-missiles", false, [](ShellRig& rig) { EXPECT_EQ(rig.clipCount(), baseline); }},
        {"relative/Guest.wav", false, [](ShellRig& rig) { EXPECT_EQ(rig.clipCount(), baseline); }},
        {"https://example.com/x.wav", false, [](ShellRig& rig) { EXPECT_EQ(rig.clipCount(), baseline); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new rig for each case, so that a window, playback or take from the case before cannot
        // satisfy this one.
        ShellRig rig;
        baseline = rig.clipCount();
        std::string url = c.url;
        // Six is the length of "%TONE%". The path can only be filled in here, because each rig
        // writes its own test file.
        if (const auto at = url.find("%TONE%"); at != std::string::npos) url.replace(at, 6, rig.tone.string());
        rig.delegate->open({url});
        rig.fixture.settle();
        rig.fixture.runTransport(1); // a take is announced once the input delivers frames
        processUIEvents();
        EXPECT_EQ(rig.windowShown(), c.shown);
        if (c.check) c.check(rig);
    }
}

// "play" and "toggle" act on the same playback state, and "rec" and "record" on the same recording
// state, so the second URL of each pair stops what the first began.
TEST(StudioShellURLs, PlayTogglesAndRecordTogglesOnTheSecondURL) {
    ShellRig rig;
    const std::size_t clips = rig.clipCount();
    rig.delegate->open({"sorvik://play"});
    rig.fixture.settle();
    ASSERT_TRUE(rig.model().isPlaying.get());
    rig.fixture.advance(std::chrono::milliseconds(500));
    rig.delegate->open({"sorvik://toggle"});
    EXPECT_FALSE(rig.model().isPlaying.get());
    EXPECT_FALSE(rig.windowShown());

    rig.delegate->open({"sorvik://rec"});
    rig.fixture.settle();
    rig.fixture.runTransport(1);
    ASSERT_TRUE(rig.model().isRecording.get());
    // Input has to arrive before the stop, so that the take holds something and becomes exactly
    // one new clip.
    rig.fixture.device->capture(48000);
    rig.delegate->open({"sorvik://record"});
    rig.fixture.settle();
    EXPECT_FALSE(rig.model().isRecording.get());
    EXPECT_EQ(rig.clipCount(), clips + 1);

    // Many toggles in one message: each acts on the state the one before left.
    for (const auto& [toggles, recording] : {std::pair{40, false}, std::pair{41, true}}) {
        SCOPED_TRACE(toggles);
        // The state before the first round is not recording, so 40 toggles end where they began
        // and 41 end with a take running. Merging equal URLs into one would leave the first round
        // recording. The rounds depend on this order, as the second starts from what the first
        // left.
        rig.delegate->open(std::vector<std::string>(std::size_t(toggles), "sorvik://record"));
        rig.fixture.settle();
        rig.fixture.runTransport(1);
        EXPECT_EQ(rig.model().isRecording.get(), recording);
    }
}

TEST(StudioShellWindow, BuiltOnceHiddenOnCloseMinimumSizeAndFrameRemembered) {
    // Started with the window shown, since the checks below need it built at launch.
    ShellRig rig(false);
    QMainWindow* window = rig.delegate->studioWindowController()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Sorvik \u2014 by Tindralux");
    EXPECT_EQ(window->size(), QSize(1280, 780));
    EXPECT_EQ(window->minimumSize(), QSize(1120, 680));
    // Smaller than the minimum in both directions, so the window stops at 1120 by 680.
    window->resize(900, 500);
    EXPECT_EQ(window->size(), QSize(1120, 680));

    // Above the minimum and unlike the default 1280 by 780, so the restored size further down can
    // only have come from the saved frame.
    window->resize(1300, 800);
    window->move(40, 30);
    processUIEvents();
    // Closing hides the window and keeps the object: reopening below has to give back the same
    // pointer, with whatever state the studio holds in it.
    window->close();
    EXPECT_FALSE(window->isVisible());
    rig.delegate->applicationShouldHandleReopen(false);
    EXPECT_EQ(rig.delegate->studioWindowController()->window(), window);
    EXPECT_TRUE(window->isVisible());
    window->close();

    // A later run restores the frame.
    SorvikStudioWindowController later(rig.model(), [](SorvikStudioViewModel&) { return new QWidget; });
    // A second controller has no window of its own yet, so ensureWindow builds one and takes its
    // size from the frame the first controller saved in the shared defaults.
    EXPECT_EQ(later.ensureWindow().size(), QSize(1300, 800));
}

// No events are processed between a change of the setting and the check, so the taskbar state has
// to follow within the updateSettings call itself.
TEST(StudioShellSettings, HidingTheTaskbarIconFollowsTheSettingAtOnce) {
    ShellRig rig(false);
    EXPECT_FALSE(rig.delegate->isTaskbarIconHidden());
    rig.model().updateSettings([](SorvikAppSettings& s) { s.hideDockIcon = true; });
    EXPECT_TRUE(rig.delegate->isTaskbarIconHidden());
    rig.model().updateSettings([](SorvikAppSettings& s) { s.hideDockIcon = false; });
    EXPECT_FALSE(rig.delegate->isTaskbarIconHidden());
}

TEST(StudioShellMenus, TitlesFollowStateAndLanguageAndActionsShowTheWindowWhereTheyShould) {
    ShellRig rig;
    // The items are built once and kept. Their titles are functions evaluated at each call, which
    // is how the same item can read "Play", then "Pause", then "Duraklat".
    const auto items = SorvikMainMenu::fileItems(*rig.delegate);
    const auto studio = SorvikMainMenu::studioMenu(*rig.delegate);
    // Refers into studio, which must stay alive as long as play is used. Items are addressed by
    // position here and below, so adding or moving a menu entry shifts these indexes; std::get
    // throws if the position holds something other than an item.
    const auto& play = std::get<ZarnMenuElement::Item>(studio.elements[0].value());
    ASSERT_EQ(studio.title(), "Studio");
    EXPECT_EQ(play.title(), "Play");
    // Play's key is Space, which has to remain an ordinary character while a text field has the
    // focus.
    EXPECT_TRUE(play.skipWhenEditingText);
    play.action();
    EXPECT_TRUE(rig.model().isPlaying.get());
    EXPECT_EQ(play.title(), "Pause");
    rig.model().updateSettings([](SorvikAppSettings& s) { s.language = ZarnLanguage::tr; });
    EXPECT_EQ(play.title(), "Duraklat");
    EXPECT_EQ(std::get<ZarnMenuElement::Item>(items[0].value()).title(), "Ses Dosyası İçe Aktar\u2026");
    // This title is the same word in both languages, so it stays put while the others change.
    EXPECT_EQ(studio.title(), "Studio");
    play.action();
    EXPECT_FALSE(rig.model().isPlaying.get());

    // Save As leaves the window alone; Export brings it forward and opens its sheet.
    std::get<ZarnMenuElement::Item>(items[4].value()).action();
    EXPECT_FALSE(rig.windowShown());
    const auto& exportItem = std::get<ZarnMenuElement::Item>(items[6].value());
    EXPECT_EQ(exportItem.keyEquivalent, "e");
    exportItem.action();
    EXPECT_TRUE(rig.windowShown());
    EXPECT_TRUE(rig.model().isExportSheetPresented.get());
    EXPECT_TRUE(std::get<ZarnMenuElement::Item>(items[1].value()).keyEquivalent.empty());

    // Auto-normalise keeps the project's own target.
    rig.model().applyOneClickAutoNormalize(-23);
    // The target was set to -23 just before. An item that applied a fixed value of its own would
    // overwrite it.
    std::get<ZarnMenuElement::Item>(studio.elements[7].value()).action();
    EXPECT_EQ(rig.model().project.get().mastering.targetLUFS, -23);
    // Put back for later tests that build no ShellRig and so would not reset the language
    // themselves.
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

// A click on the timeline, a track header or the transport takes the focus out of the inspector's
// text fields, so the studio's keys work again: Space plays, Ctrl+Z undoes the last edit (not the
// field's typing) and Ctrl+E opens the export sheet.
TEST(StudioShellFocus, AClickOutsideTheTextFieldsGivesTheStudioItsKeysBack) {
    // Window at launch, status area present, and the real studio view as root: the clicks below
    // need actual lanes, track headers and transport.
    ShellRig rig(false, true, true);
    QMainWindow* window = rig.delegate->studioWindowController()->window();
    ASSERT_NE(window, nullptr);
    // The program's own menus, as its launch builds them.
    SorvikAppDelegate& shell = *rig.delegate;
    // The language and the actions refer to the rig, so the controller is declared after it and
    // destroyed before it.
    ZarnAppMenuController menus(
        "Sorvik", [&] { return rig.model().language.get(); }, {}, [&shell] { SorvikMainMenu::openSettings(shell); },
        SorvikMainMenu::fileItems(shell), SorvikMainMenu::editOverrides(shell), {SorvikMainMenu::studioMenu(shell)}, "w",
        Qt::ControlModifier);
    menus.installMenuBar(*window);
    QApplication::setActiveWindow(window);
    // Qt hands window shortcuts to the active window only. Without this wait the Ctrl keys below
    // could be lost and the test would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* root = qobject_cast<MainSorvikStudioView*>(window->centralWidget());
    ASSERT_NE(root, nullptr);
    // With no focus widget at all the cast yields null, so that counts as not being in text.
    const auto focusInText = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; };
    // Switches the inspector to a tab, clicks its field and types "ab". That gives the field the
    // focus and an undo history of its own, both of which the following click has to take out of
    // play.
    const auto typeInto = [&](SorvikInspectorTab tab) {
        rig.model().inspectorTab.set(tab);
        // The tab's widgets must exist before findChild looks for them, so the change of tab is
        // handled first.
        processUIEvents();
        QLineEdit* field = tab == SorvikInspectorTab::effects
                               ? root->inspector()->findChild<AUv3EffectsTab*>()->filterField()->edit()
                               : root->inspector()->findChild<ChaptersTab*>()->titleField()->edit();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClicks(field, "ab");
        EXPECT_TRUE(focusInText());
        return field;
    };

    // The lanes, then Space plays (and the field keeps its text).
    QLineEdit* filter = typeInto(SorvikInspectorTab::effects);
    auto* lanes = root->timeline()->findChild<TimelineCanvasWidget*>();
    QTest::mouseClick(lanes, Qt::LeftButton, {}, QPoint(lanes->width() - 20, lanes->height() - 20));
    EXPECT_FALSE(focusInText());
    // The key goes to whichever widget has the focus after the click, not to the lanes directly,
    // so this also checks where the click left the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(rig.model().isPlaying.get());
    // Had the field received the Space, its text would now be "ab ".
    EXPECT_EQ(filter->text(), "ab");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(rig.model().isPlaying.get());

    // A track header, then Ctrl+Z undoes the last edit.
    const std::size_t tracks = rig.model().project.get().tracks.size();
    // Adding the track comes before the typing, so the two undo targets differ: the studio's undo
    // removes the track, while the field's would take back "ab". The checks below look at both.
    rig.model().addTrack();
    processUIEvents();
    QLineEdit* title = typeInto(SorvikInspectorTab::chapters);
    auto* header = root->timeline()->findChild<TrackHeaderRowView*>();
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(120, 8));
    EXPECT_FALSE(focusInText());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.model().project.get().tracks.size(), tracks);
    EXPECT_EQ(title->text(), "ab");

    // The transport's free space, then Ctrl+E opens the export sheet.
    typeInto(SorvikInspectorTab::chapters);
    auto* transport = root->findChild<TransportMeterBarView*>();
    QTest::mouseClick(transport, Qt::LeftButton, {}, QPoint(transport->width() / 2 + 260, transport->height() / 2));
    EXPECT_FALSE(focusInText());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(rig.model().isExportSheetPresented.get());
    rig.model().isExportSheetPresented.set(false);
}

// A choice while a rescan runs is carried out by the view model once the scan is in.
TEST(StudioShellMenus, TrimAllSilencesStaysEnabledWhileSilencesAreRescanned) {
    // The menu is read while the scan is still under way. The ASSERT on isScanningSilences makes
    // sure of that, and no events are processed before the item is checked.
    ShellRig rig;
    const auto studio = SorvikMainMenu::studioMenu(*rig.delegate);
    const auto& trim = std::get<ZarnMenuElement::Item>(studio.elements[8].value());
    ASSERT_EQ(trim.title(), "Trim All Detected Silences");
    rig.model().scanSilencesForAllClips();
    ASSERT_TRUE(rig.model().isScanningSilences.get());
    // An item without an isEnabled function has no condition on it and counts as enabled; calling
    // the empty function would throw.
    EXPECT_TRUE(!trim.isEnabled || trim.isEnabled());
    // Lets the scan finish before the rig is taken apart.
    rig.fixture.settle();
}

// The take is checked twice, in the model and in the project read back from the store, because a
// clip that existed only in memory would be lost when the process ends.
TEST(StudioShellTermination, SigtermWhileRecordingKeepsTheTakeAndRemovesTheItem) {
    ShellRig rig;
    const std::size_t clips = rig.clipCount();
    rig.delegate->open({"sorvik://record"});
    rig.fixture.settle();
    rig.fixture.runTransport(1);
    ASSERT_TRUE(rig.model().isRecording.get());
    rig.fixture.device->capture(48000);
    // Declared after the rig, so it is gone before the delegate that its callback uses.
    SorvikTerminationSignals signalsGuard([&] { rig.delegate->applicationWillTerminate(); });
    // An ASSERT and not an EXPECT: without the handler, the SIGTERM raised next would end the
    // whole test program.
    ASSERT_TRUE(signalsGuard.isInstalled());
    ::raise(SIGTERM);
    processUIEvents();
    EXPECT_TRUE(rig.tray->destroyed);
    EXPECT_FALSE(rig.model().isRecording.get());
    EXPECT_EQ(rig.clipCount(), clips + 1);
    std::size_t saved = 0;
    for (const AudioTrack& track : rig.fixture.store->loadProject().tracks) saved += track.clips.size();
    EXPECT_EQ(saved, clips + 1) << "the take is in the autosave";
}

// A runtime folder of the test's own, so its studio socket never meets another test's (or a
// real studio's) while tests run side by side.
struct PrivateRuntimeFolder {
    // The folder member must stay declared before the variable, which is initialised from it.
    // Tests create this object before any listener or connection, since those work out the
    // socket's path from the environment.
    PrivateRuntimeFolder() : folder(sorvik::test::makeTemporaryDirectory("runtime")), variable("XDG_RUNTIME_DIR", folder) {
        ::chmod(folder.c_str(), 0700);
    }
    std::filesystem::path folder;
    sorvik::test::ScopedEnvironmentVariable variable;
};

// Hands the items over from another thread while this one runs the server's events, as a
// second launch does from its own process.
SorvikSingleInstance::HandOver handedOver(const std::vector<std::string>& items, int timeoutMilliseconds = 2000) {
    // std::launch::async forces a real thread. A deferred task would never report ready, and the
    // loop below would spin for good. The items are copied into the lambda so that the thread does
    // not depend on the caller's list.
    auto pending = std::async(std::launch::async, [items, timeoutMilliseconds] {
        return SorvikSingleInstance::forwardToRunningInstance(items, timeoutMilliseconds);
    });
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) processUIEvents(1);
    return pending.get();
}

TEST(StudioSingleInstance, ArgumentsBecomeURLsAndAbsolutePathsOfExistingFiles) {
    const PrivateRuntimeFolder runtime;
    StudioViewFixture fixture;
    const auto tone = fixture.writeTone("Take.wav", 1);
    // A relative name is resolved against the folder given last, here the tone's own. Words that
    // are neither a URL nor an existing file are dropped, as "offscreen", "-platform" and "a\nb"
    // are, so five of the eight arguments remain. In the file URLs %00 and %0A are decoded and
    // kept in the path; the expected NUL needs a string with an explicit length, because a plain
    // literal would end at it.
    const auto items = SorvikSingleInstance::itemsFromArguments({"sorvik://play", "Take.wav", "offscreen", "-platform",
                                                                 "file://" + tone.string(), "a\nb",
                                                                 "file://" + tone.string() + "%00_x",
                                                                 "file://" + tone.string() + "%0A"},
                                                                tone.parent_path());
    // A file URL stays whole whatever it holds: no message carries it, and it is named as not taken.
    EXPECT_EQ(items, (std::vector<std::string>{"sorvik://play", tone.string(), tone.string(),
                                               tone.string() + std::string("\0_x", 3), tone.string() + "\n"}));
    // Asking for the folder also makes sure that it exists. The mask keeps the permission bits:
    // only the owner may read, write or enter.
    const auto folder = SorvikSingleInstance::runtimeFolder();
    ASSERT_TRUE(folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// With no studio running, a Projects folder that cannot be made ends the claim at once with
// what is wrong: no waiting mends it.
TEST(StudioSingleInstance, AProjectsFolderThatCannotBeMadeEndsTheClaimAtOnceSayingWhy) {
    const PrivateRuntimeFolder runtime;
    SorvikProjectStore store(sorvik::test::makeTemporaryDirectory("claim") / "Sorvik");
    // A plain file where the folder belongs makes creating the folder fail however often it is
    // tried.
    sorvik::test::writeFile(store.projectsDirectory(), "in the way");
    const auto from = std::chrono::steady_clock::now();
    try {
        // The patience is 60 seconds and the test allows 30, so a claim that sat out its patience
        // fails clearly while a slow machine still passes.
        SorvikSingleInstance::claimProject(store, {"sorvik://play"}, std::chrono::seconds(60));
        ADD_FAILURE() << "the claim did not fail";
    } catch (const SorvikProjectStoreError& failure) {
        EXPECT_EQ(failure.step(), SorvikProjectStoreError::Step::folder);
        EXPECT_EQ(failure.cause(), SorvikProjectStoreError::Cause::fileInTheWay);
        EXPECT_EQ(failure.path(), store.projectsDirectory());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::seconds(30)) << "long before its patience ends";
    // The file in the way belongs to the user: the claim may report it but must not replace or
    // empty it.
    EXPECT_EQ(sorvik::test::readFile(store.projectsDirectory()), "in the way");
}

TEST(StudioSingleInstance, ASecondLaunchHandsItsURLToTheFirstAndEnds) {
    const PrivateRuntimeFolder runtime;
    const char* buildDir = std::getenv("SORVIK_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "SORVIK_BUILD_DIR not set";
    const std::string program = std::string(buildDir) + "/bundle/bin/Sorvik";
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "the Sorvik program is not built";
    std::vector<std::vector<std::string>> received;
    SorvikSingleInstance first([&](const std::vector<std::string>& items) { received.push_back(items); });
    // This process plays the first studio, so the spawned program finds its socket answering and
    // has to forward its URL rather than start.
    ASSERT_TRUE(first.listen());
    // A second listener of the same user finds the first one answering.
    SorvikSingleInstance second([](const std::vector<std::string>&) {});
    EXPECT_FALSE(second.listen());

    // The escaped space has to arrive as it was sent: the message is compared with this exact
    // text, so neither side may decode it on the way.
    const std::string url = "sorvik://open?path=/tmp/Episode%2012.wav";
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // With -1, WIFEXITED is false, so a child that has not ended within the time limit fails the
    // assertion below instead of passing as a clean exit.
    int status = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        processUIEvents(1);
        // WNOHANG keeps the loop turning. A blocking wait would stop the server's events while the
        // child waits for this very server to answer.
        if (::waitpid(child, &status, WNOHANG) == child) break;
        ::usleep(5000);
    }
    // The child may end slightly before the message has been passed to the callback, so a few more
    // rounds of events are allowed.
    for (int round = 0; round < 20 && received.empty(); ++round) {
        processUIEvents(1);
        ::usleep(5000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<std::string>{url});
}

// Connects to the studio's socket without saying anything; -1 once descriptors run out.
int idleConnection() {
    const auto path = SorvikSingleInstance::socketPath();
    if (!path) return -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    // The zeroed address and the copy of at most size minus one bytes leave a closing NUL. The
    // path has to fit into sun_path, which is why the deep folder's test goes through handedOver
    // instead.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path->c_str(), sizeof(address.sun_path) - 1);
    // The kernel completes the connection by queueing it at the listener, before the server
    // accepts. That lets one thread be both client and server. The caller owns the returned
    // descriptor and closes it.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool socketFileIsThere() {
    struct stat info {};
    const auto path = SorvikSingleInstance::socketPath();
    // lstat does not follow links, so a symbolic link that points to a socket does not count as
    // one.
    return path && ::lstat(path->c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Waits (handling events) until the server has handed on `count` messages.
bool receivedWithin(const std::vector<std::vector<std::string>>& received, std::size_t count) {
    // Returns at once if the messages are already there and gives up after five seconds. More
    // messages than asked for also pass, so callers that need an exact number check it themselves.
    QElapsedTimer clock;
    clock.start();
    while (received.size() < count && clock.elapsed() < 5000) processUIEvents(1);
    return received.size() >= count;
}

TEST(StudioSingleInstance, TheSocketAddressIsItsPathWhenItFitsElseItsFolderHeldOpen) {
    // sun_path holds 108 bytes with the NUL.
    const auto socketIn = [](std::size_t length) {
        // Builds a path of exactly the given length. For 107 that is one slash, 92 letters and the
        // 14 characters of "/studio.socket".
        const std::string name = "/studio.socket";
        return std::filesystem::path("/" + std::string(length - name.size() - 1, 'r') + name);
    };
    struct Case {
        const char* name;
        std::filesystem::path socket;
        // A descriptor of the opened socket folder, or -1 when there is none.
        int folder;
        std::string address;
    };
    // 107 characters and the NUL fill the 108 bytes exactly; one more and the address goes through
    // the open folder under /proc/self/fd. An empty address means that no form fits: either no
    // folder is open, or the name alone is too long, as 16 characters of "/proc/self/fd/7/" and
    // 120 of name make 136.
    const std::vector<Case> cases{
        {"a short path", "/run/user/1000/sorvik/studio.socket", -1, "/run/user/1000/sorvik/studio.socket"},
        {"the longest that fits", socketIn(107), -1, socketIn(107).string()},
        {"one byte more", socketIn(108), 7, "/proc/self/fd/7/studio.socket"},
        {"far deeper", socketIn(3000), 123, "/proc/self/fd/123/studio.socket"},
        {"too long with no folder open", socketIn(108), -1, ""},
        {"a name too long for any address", "/run/" + std::string(120, 'n'), 7, ""},
    };
    for (const Case& rule : cases) {
        SCOPED_TRACE(rule.name);
        EXPECT_EQ(SorvikSingleInstance::socketAddressPath(rule.socket, rule.folder), rule.address);
    }
}

// A runtime folder deeper than a socket's address can name.
struct DeepRuntimeFolder {
    static std::filesystem::path made() {
        // The two folder names alone add over 120 characters, which is past the limit of an
        // address, while each stays well within what a file system accepts for one name.
        const auto folder = sorvik::test::makeTemporaryDirectory("runtime") / std::string(60, 'd') / std::string(60, 'e');
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        return folder;
    }
    // Must stay ahead of the variable, which is initialised from it.
    std::filesystem::path folder = made();
    sorvik::test::ScopedEnvironmentVariable variable{"XDG_RUNTIME_DIR", folder};
};

TEST(StudioSingleInstance, AStudioInADeepRuntimeFolderListensThereAndALaunchReachesIt) {
    const DeepRuntimeFolder runtime;
    const auto path = SorvikSingleInstance::socketPath();
    ASSERT_TRUE(path);
    ASSERT_EQ(path->parent_path(), runtime.folder / "sorvik");
    // Makes sure the path really is too long for a plain address. Otherwise the test would pass
    // without touching the way around the limit.
    ASSERT_GT(path->native().size(), sizeof(sockaddr_un::sun_path));
    std::vector<std::vector<std::string>> received;
    SorvikSingleInstance server([&](const std::vector<std::string>& items) { received.push_back(items); });
    ASSERT_TRUE(server.listen());
    struct stat info {};
    ASSERT_EQ(::lstat(path->c_str(), &info), 0) << "the socket is in the deep folder itself";
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    ASSERT_EQ(::stat(path->parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    SorvikSingleInstance second([](const std::vector<std::string>&) {});
    EXPECT_FALSE(second.listen()) << "a second listener finds the first answering";

    ASSERT_TRUE(handedOver({"/tmp/a.wav", "sorvik://studio"}).complete);
    ASSERT_TRUE(receivedWithin(received, 1));
    EXPECT_EQ(received[0], (std::vector<std::string>{"/tmp/a.wav", "sorvik://studio"}));
}

TEST(StudioSingleInstance, AStudioWithoutASocketSaysWhyInTheLog) {
    const PrivateRuntimeFolder runtime;
    // Others may enter the socket's folder: it is refused.
    const auto folder = runtime.folder / "sorvik";
    // The folder is made before the server looks for it, with a mode that lets others in. The
    // server has to refuse it, not quietly tighten it and go on.
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ::chmod(folder.c_str(), 0755);
    SorvikSingleInstance server([](const std::vector<std::string>&) {});
    EXPECT_FALSE(server.listen());
    // The log is shared by the process, so the newest error is read directly after the failed
    // listen, before anything else can add one.
    const auto entries = ZarnAppLogger::shared("Sorvik")->recentEntries(1, ZarnLogLevel::error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "lifecycle");
    EXPECT_NE(entries[0].message.find("No socket for other launches"), std::string::npos) << entries[0].message;
    EXPECT_NE(entries[0].message.find(folder.string()), std::string::npos) << entries[0].message;
}

// Silent clients must neither pile up without bound nor block a real launch, and the server has to
// drop them by itself, because the test keeps its ends open until the deadline has been checked.
TEST(StudioSingleInstance, IdleConnectionsAreBoundedTimedOutAndNeverKeepALaunchOut) {
    const PrivateRuntimeFolder runtime;
    std::vector<std::vector<std::string>> received;
    SorvikSingleInstance server([&](const std::vector<std::string>& items) { received.push_back(items); });
    ASSERT_TRUE(server.listen());
    std::vector<int> idle;
    for (int count = 0; count < 300; ++count) {
        idle.push_back(idleConnection());
        ASSERT_GE(idle.back(), 0);
        // The server accepts only while events are handled. If the queue of waiting connections
        // filled up, the next connect would block this thread, the same one that would have to
        // empty it.
        if (count % 20 == 0) processUIEvents(1);
    }
    processUIEvents();
    EXPECT_LE(server.openConnections(), SorvikSingleInstance::maximumConnections);
    ASSERT_TRUE(handedOver({"sorvik://studio"}).complete);
    ASSERT_TRUE(receivedWithin(received, 1)) << "a launch gets through the idle ones";
    EXPECT_EQ(received[0], std::vector<std::string>{"sorvik://studio"});

    // An unfinished message has its deadline.
    QElapsedTimer clock;
    clock.start();
    while (server.openConnections() > 0 && clock.elapsed() < 5000) processUIEvents(1);
    EXPECT_EQ(server.openConnections(), 0u);
    // The lower bound shows that the server waited for a slow message rather than dropping the
    // connections straight away.
    EXPECT_GE(clock.elapsed(), 1000) << "not before it";
    // Closed only now, so the count of zero above came from the server's own deadline and not from
    // clients hanging up.
    for (int descriptor : idle) ::close(descriptor);
    EXPECT_TRUE(server.isListening());
    EXPECT_TRUE(socketFileIsThere());
}

// Run as a child process by the test below, whose descriptor limit it lowers.
TEST(StudioSingleInstanceChild, KeepsListeningWhenDescriptorsRunOut) {
    // The lowered descriptor limit holds for the rest of the process, so in an ordinary run it
    // would hit the tests that follow.
    if (!std::getenv("SORVIK_DESCRIPTOR_CHILD")) GTEST_SKIP() << "only runs as the child of the test below";
    const PrivateRuntimeFolder runtime;
    std::vector<std::vector<std::string>> received;
    SorvikSingleInstance server([&](const std::vector<std::string>& items) { received.push_back(items); });
    ASSERT_TRUE(server.listen());
    std::size_t open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) open += entry.exists() ? 1 : 0;
    // Leaves 40 descriptors beyond those open now. Client and server share this process, so an
    // accepted connection costs two of them and a waiting one costs one. The hard limit is lowered
    // together with the soft one.
    const rlimit limit{rlim_t(open + 40), rlim_t(open + 40)};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    // Idle connections until no descriptor is left, the last ones still waiting to be accepted.
    std::vector<int> idle;
    for (int descriptor; (descriptor = idleConnection()) >= 0;) {
        idle.push_back(descriptor);
        // Only the first 19 connections are followed by events and can be accepted. The rest stay
        // queued, so the next round of events makes the server accept with no descriptor to spare.
        if (idle.size() < 20) processUIEvents(1);
    }
    processUIEvents();
    EXPECT_TRUE(server.isListening());
    EXPECT_TRUE(socketFileIsThere()) << "a failed accept does not take the socket away";
    for (int descriptor : idle) ::close(descriptor);
    // Closing the idle ends frees descriptors, and the same server, without listening anew, has to
    // take a launch again.
    ASSERT_TRUE(handedOver({"sorvik://studio"}).complete);
    ASSERT_TRUE(receivedWithin(received, 1));
}

TEST(StudioSingleInstance, RunningOutOfDescriptorsNeverStopsTheServer) {
    // Runs this same test program again with a filter that selects the one child test, so the
    // limit it lowers ends with that process.
    auto child = ZarnChildProcess::prepare({std::filesystem::read_symlink("/proc/self/exe"),
                                            {"--gtest_filter=StudioSingleInstanceChild.KeepsListeningWhenDescriptorsRunOut"},
                                            std::nullopt,
                                            std::map<std::string, std::string>{{"SORVIK_DESCRIPTOR_CHILD", "1"}}});
    ASSERT_TRUE(child->launch());
    std::string output;
    // The child's output is collected from both streams, so a failure inside it can be read in
    // this test's message.
    const ZarnTerminationStatus ended =
        child->pump([&](ZarnChildStream, std::span<const char> bytes) { output.append(bytes.begin(), bytes.end()); });
    EXPECT_TRUE(ended.exitedNormally);
    EXPECT_EQ(ended.code, 0) << output;
}

// A studio that takes connections and no message: it closes each one at once, or (silent)
// reads it and never answers.
class RefusingStudio {
public:
    // Needs the runtime folder's variable to be set already, as the path is taken from it, and
    // takes the place of a real server at the same path.
    explicit RefusingStudio(bool silent) : path_(*SorvikSingleInstance::socketPath()) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        ::unlink(path_.c_str());
        // bind fails if the path already exists, even with nobody listening, which is why the file
        // is unlinked just before.
        const bool bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                           ::listen(listener_, 16) == 0;
        EXPECT_TRUE(bound);
        // Started last, once the listener is ready, because the thread uses it at once. Having its
        // own thread lets a test block in a hand-over while connections are being taken.
        thread_ = std::jthread([this, silent](std::stop_token stop) {
            while (!stop.stop_requested()) {
                pollfd waiting{listener_, POLLIN, 0};
                // Waits 20 milliseconds at most, so that a stop request is noticed soon. A plain
                // blocking accept would leave the destructor's join waiting for a client that
                // never comes.
                if (::poll(&waiting, 1, 20) <= 0) continue;
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                if (silent) {
                    // Holding the connection open makes the launch run into its own time limit
                    // instead of seeing the connection end.
                    held_.push_back(client);
                } else {
                    ::close(client);
                }
            }
        });
    }
    ~RefusingStudio() {
        // The thread is stopped and joined before anything it uses is closed, and only then is its
        // list of clients read here. Removing the socket file leaves the path free for the next
        // studio.
        thread_.request_stop();
        thread_.join();
        for (int client : held_) ::close(client);
        ::close(listener_);
        ::unlink(path_.c_str());
    }

private:
    std::filesystem::path path_;
    int listener_ = -1;
    std::vector<int> held_;
    std::jthread thread_;
};

std::vector<std::string> numberedItems(std::size_t count) {
    std::vector<std::string> items;
    // Each name is different, so an item that is lost, repeated or out of order shows up when
    // lists are compared.
    for (std::size_t index = 0; index < count; ++index) items.push_back("/tmp/take-" + std::to_string(index) + ".wav");
    return items;
}

TEST(StudioSingleInstance, MessagesKeepToTheLimitsOfItemsAndBytes) {
    const std::size_t bytes = SorvikSingleInstance::maximumMessageBytes;
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t itemBytes;
        // The number of items expected in each message: {0} is one message without items, not the
        // absence of messages.
        std::vector<std::size_t> perMessage;
    };
    // A message of n items of b bytes takes n * (b + 1) + 1 bytes.
    const std::size_t fitting = (bytes - 1) / 1001;
    // Both limits split the list: 257 items become 256 and 1, and 270 become 256 and 14. An item
    // of 1000 bytes takes 1001, so the byte limit is reached first in that case. One item of bytes
    // - 1 would need bytes + 1 and is left out, and an empty message remains. An empty list also
    // yields one message, so a launch without items still has something to send.
    const std::vector<Case> cases{
        {"no item: one empty message", 0, 0, {0}},
        {"the item limit", 256, 10, {256}},
        {"one past it", 257, 10, {256, 1}},
        {"270 paths", 270, 40, {256, 14}},
        {"the byte limit", 100, 1000, {fitting, 100 - fitting}},
        {"an item no message can carry", 1, bytes - 1, {0}},
    };
    for (const Case& limit : cases) {
        SCOPED_TRACE(limit.name);
        const std::vector<std::string> items(limit.count, std::string(limit.itemBytes, 'x'));
        const auto messages = SorvikHandOverWire::messagesFor(items);
        std::vector<std::size_t> sizes;
        for (const auto& message : messages) {
            sizes.push_back(message.size());
            // Starts at one for the newline that closes the message; each item then adds its
            // length and its own newline.
            std::size_t total = 1;
            for (const auto& item : message) total += item.size() + 1;
            EXPECT_LE(total, bytes);
        }
        EXPECT_EQ(sizes, limit.perMessage);
    }
}

TEST(StudioSingleInstance, EveryItemOfALongListIsTakenInOrderInSeveralMessages) {
    const PrivateRuntimeFolder runtime;
    std::vector<std::vector<std::string>> received;
    SorvikSingleInstance server([&](const std::vector<std::string>& items) { received.push_back(items); });
    ASSERT_TRUE(server.listen());
    // 270 items exceed the limit of 256 for one message, so the list has to travel as two.
    const auto items = numberedItems(270);
    const auto handOver = handedOver(items);
    EXPECT_TRUE(handOver.complete);
    EXPECT_TRUE(handOver.notTaken.empty());
    ASSERT_TRUE(receivedWithin(received, 2));
    std::vector<std::string> taken;
    // The messages are joined in the order they came and compared with the whole list, so a gap, a
    // repeat or a swap at the boundary between them fails.
    for (const auto& message : received) {
        EXPECT_LE(message.size(), SorvikSingleInstance::maximumItems);
        taken.insert(taken.end(), message.begin(), message.end());
    }
    EXPECT_EQ(taken, items);
}

TEST(StudioSingleInstance, ARefusedOrUnansweredHandOverNamesEveryItemNotTaken) {
    const PrivateRuntimeFolder runtime;
    const std::vector<std::string> items{"/tmp/a.wav", "sorvik://studio"};
    struct Case {
        const char* name;
        bool silent;
        // Closed unanswered, nothing was taken; with no answer in time, sending again could import twice.
        bool mayRetry;
    };
    for (const Case& studio : {Case{"closed unanswered", false, true}, Case{"no answer in time", true, false}}) {
        SCOPED_TRACE(studio.name);
        const RefusingStudio refusing(studio.silent);
        // Called directly and not through handedOver: the refusing studio answers on its own
        // thread, so blocking this one is fine.
        const auto handOver = SorvikSingleInstance::forwardToRunningInstance(items, 300);
        EXPECT_TRUE(handOver.reached);
        EXPECT_FALSE(handOver.complete);
        EXPECT_EQ(handOver.mayRetry, studio.mayRetry);
        EXPECT_EQ(handOver.notTaken, items);
    }
    // The last refusing studio has removed its socket file by now, so nothing answers and reached
    // is false. This is how a caller tells a refusal from there being no studio.
    const auto nobody = SorvikSingleInstance::forwardToRunningInstance(items, 300);
    EXPECT_FALSE(nobody.reached);
}

TEST(StudioSingleInstance, ALaunchThatGaveUpWaitingHasNothingTaken) {
    const PrivateRuntimeFolder runtime;
    std::vector<std::vector<std::string>> received;
    SorvikSingleInstance server([&](const std::vector<std::string>& items) { received.push_back(items); });
    ASSERT_TRUE(server.listen());
    // The whole message, then gone before the studio read it: the launch has said it was not taken.
    const int launch = idleConnection();
    ASSERT_GE(launch, 0);
    // One item with its newline, then the empty line that ends a message. The text is complete, so
    // only the closed connection can be the reason for not taking it.
    const std::string message = "/tmp/a.wav\n\n";
    // No events are handled between this and the close, so the server first sees the connection
    // when the launch has already left. MSG_NOSIGNAL turns a broken connection into an error
    // instead of a signal that ends the test.
    ASSERT_EQ(::send(launch, message.data(), message.size(), MSG_NOSIGNAL), ssize_t(message.size()));
    ::close(launch);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) processUIEvents(1);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(server.openConnections(), 0u);
}

TEST(StudioSingleInstance, ASecondLaunchThatIsRefusedSaysWhatAndFails) {
    const PrivateRuntimeFolder runtime;
    const char* buildDir = std::getenv("SORVIK_BUILD_DIR");
    if (!buildDir) GTEST_SKIP() << "SORVIK_BUILD_DIR not set";
    const std::filesystem::path program = std::filesystem::path(buildDir) / "bundle/bin/Sorvik";
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "the Sorvik program is not built";
    const auto file = runtime.folder / "Take.wav";
    // The file has to exist, or the argument would be dropped before the hand-over. Its content
    // does not matter, as nothing imports it.
    sorvik::test::writeFile(file, "RIFF");
    const RefusingStudio refusing(false);
    // The second names another file than the first, though the system would read it only up to its NUL.
    auto child = ZarnChildProcess::prepare(
        {program, {file.string(), "file://" + file.string() + "%00_x"}, std::nullopt, std::nullopt});
    ASSERT_TRUE(child->launch());
    std::string errors;
    // Only the error stream is kept, because the whole text is compared below and ordinary output
    // must not mix into it.
    const ZarnTerminationStatus ended = child->pump([&](ZarnChildStream stream, std::span<const char> bytes) {
        if (stream == ZarnChildStream::standardError) errors.append(bytes.begin(), bytes.end());
    });
    EXPECT_TRUE(ended.exitedNormally);
    EXPECT_NE(ended.code, 0);
    // One line for each item, in the order of the arguments. The NUL in the second name is written
    // as \x00, so the two names can be told apart in the message.
    const std::vector<std::string> named{"the running studio did not take " + file.string(),
                                         "the running studio did not take " + file.string() + "\\x00_x"};
    EXPECT_EQ(errors, "Sorvik: " + named[0] + "\nSorvik: " + named[1] + "\n");
    // The launch's log says the same, newest first.
    const auto entries = ZarnAppLogger::shared("Sorvik")->recentEntries(2, ZarnLogLevel::warn);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].message, named[0]);
    EXPECT_EQ(entries[0].message, named[1]);
}

} // namespace
