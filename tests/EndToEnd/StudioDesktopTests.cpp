#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>
#include <signal.h>

#include "EndToEnd/Support/StudioProgram.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "SorvikCore/Models/SorvikAppSettings.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "Support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;

// A stereo take of a speech-like tone (a 220 Hz carrier with a slow swell) at about -20 dBFS.
fs::path writeTake(const fs::path& path, double seconds) {
    const double rate = 48000;
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        samples[i] = float(0.1 * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 1.5 * t)) *
                           std::sin(2 * std::numbers::pi * 220 * t));
    }
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(samples, rate), path, SorvikExportFormat::wav24);
    return path;
}

SorvikProject readProject(const std::string& text) { return SorvikProject::fromJSON(nlohmann::json::parse(text)); }

std::size_t clipCount(const SorvikProject& project) {
    std::size_t count = 0;
    for (const AudioTrack& track : project.tracks) count += track.clips.size();
    return count;
}

bool autosaveHolds(StudioProgram& studio, std::size_t clips, std::size_t chapters) {
    return waitUntil([&] {
        try {
            const SorvikProject project = readProject(studio.autosave());
            return clipCount(project) == clips && project.chapters.size() == chapters;
        } catch (const std::exception&) {
            return false; // not there yet, or being replaced
        }
    });
}

// Ctrl+O and the import panel answered with `take`: the autosave then holds `clipsAfter` clips.
::testing::AssertionResult importThroughThePanel(StudioProgram& studio, const fs::path& take, std::size_t clipsAfter) {
    if (auto sent = studio.shortcut("ctrl+o"); !sent) return sent;
    if (auto answered = studio.answerPanel("Import Audio Files into Sorvik", take); !answered) return answered;
    if (!autosaveHolds(studio, clipsAfter, SorvikProject::starterSession().chapters.size()))
        return ::testing::AssertionFailure() << "the autosave never held " << clipsAfter << " clips\n" << studio.log();
    return ::testing::AssertionSuccess();
}

// Ctrl+Shift+S and the save panel answered with `typed`: `file` then holds `clips` clips.
::testing::AssertionResult saveProjectThroughThePanel(StudioProgram& studio, const fs::path& typed,
                                                      const fs::path& file, std::size_t clips) {
    if (auto sent = studio.shortcut("ctrl+shift+s"); !sent) return sent;
    if (auto answered = studio.answerPanel("Save As", typed); !answered) return answered;
    if (!waitUntil([&] { return fs::exists(file); }))
        return ::testing::AssertionFailure() << file << " was not written\n" << studio.log();
    if (const std::size_t saved = clipCount(readProject(sorvik::test::readFile(file))); saved != clips)
        return ::testing::AssertionFailure() << file << " holds " << saved << " clips";
    return ::testing::AssertionSuccess();
}

// The studio's settings in the session's home before it starts.
void seedSettings(const DesktopSession& session, const SorvikAppSettings& settings) {
    const std::string bytes = ZarnJSON::pretty(settings.toJSON());
    ZarnUserDefaults(std::string(ZarnUserDefaults::sharedDomain), session.configHome() / "Tindralux")
        .set(SorvikProjectStore::settingsKey, ZarnUserDefaults::Data(bytes.begin(), bytes.end()));
}

// Everything a person does with files, the clipboard and the close button, through the real
// program on a desktop without a status area.
TEST(StudioOnTheDesktop, FilesGoInAndOutThroughPanelsCopiesReachTheClipboardAndClosingEndsTheProgram) {
    DesktopSession session;
    const fs::path take = writeTake(session.home() / "takes" / "Interview.wav", 3);
    fs::create_directories(session.home() / "out");
    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    EXPECT_EQ(studio.display().textProperty(studio.window(), "_NET_WM_NAME"), StudioProgram::windowTitle)
        << "the title is the window's own, once";
    const std::size_t starterClips = clipCount(SorvikProject::starterSession());

    ASSERT_TRUE(importThroughThePanel(studio, take, starterClips + 1));

    // The mastered mix through Ctrl+E, "Export Audio…" and the save panel.
    ASSERT_TRUE(studio.shortcut("ctrl+e"));
    ASSERT_TRUE(studio.display().waitForWindow("Export", std::chrono::seconds(10)));
    ASSERT_TRUE(studio.click("Export Audio\u2026"));
    const fs::path bounce = session.home() / "out" / "Episode.wav";
    ASSERT_TRUE(studio.answerPanel("Export Mastered Audio", bounce));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(bounce); }, std::chrono::seconds(30))) << studio.log();
    const StereoPCMBuffer mix = AudioDSPEngine::loadStereoBuffer(bounce);
    EXPECT_NEAR(mix.duration(), 3.0, 0.05);
    const LoudnessMeasurement loudness = AudioDSPEngine::measureLoudness(mix);
    EXPECT_GT(loudness.peakDB, -40) << "not silent";
    EXPECT_NEAR(loudness.integratedLUFS, -16, 1.5) << "near the project's target";
    EXPECT_TRUE(waitUntil([&] {
        return sorvik::test::readFile(session.openedLog()).find((session.home() / "out").string()) != std::string::npos;
    })) << "the file manager was asked to show the export's folder";

    // Save As writes a project file; after another import, Open Project brings the saved one back.
    const fs::path saved = session.home() / "out" / "Pilot.sorvik.json";
    ASSERT_TRUE(saveProjectThroughThePanel(studio, session.home() / "out" / "Pilot", saved, starterClips + 1))
        << "a typed name without an ending gets the project's";
    ASSERT_TRUE(importThroughThePanel(studio, take, starterClips + 2));
    ASSERT_TRUE(studio.shortcut("ctrl+shift+o"));
    ASSERT_TRUE(studio.answerPanel("Open", saved));

    // A chapter (which also autosaves the opened project), then Copy FFMeta onto the X clipboard.
    const std::size_t chapters = readProject(sorvik::test::readFile(saved)).chapters.size() + 1;
    ASSERT_TRUE(studio.scrollToolbarToEnd());
    ASSERT_TRUE(studio.click("+ Chapter"));
    ASSERT_TRUE(autosaveHolds(studio, starterClips + 1, chapters)) << "the opened project, with its new chapter";
    ASSERT_TRUE(studio.click("Copy FFMeta"));
    std::string clipboard;
    EXPECT_TRUE(waitUntil([&] {
        clipboard = session.run({"xclip", "-o", "-selection", "clipboard"}).output;
        return clipboard.starts_with(";FFMETADATA1");
    })) << "the clipboard holds: " << clipboard;
    EXPECT_NE(clipboard.find("[CHAPTER]"), std::string::npos);

    // No status area: the window manager's close ends the program, autosave intact.
    ASSERT_TRUE(studio.widgets().waitForActiveWindow("Sorvik", StudioProgram::windowTitle));
    EXPECT_TRUE(studio.quit());
    EXPECT_TRUE(autosaveHolds(studio, starterClips + 1, chapters));
}

// Space plays; loading or removing the master effect from the inspector ends playback, and
// only Space starts it again. While the studio plays it keeps its live tile in the suite's folder.
TEST(StudioOnTheDesktop, SpacePlaysAndLoadingOrRemovingTheEffectEndsPlayback) {
    DesktopSession session;
    const fs::path take = writeTake(session.home() / "Take.wav", 30);
    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch({take.string()}));
    ASSERT_TRUE(autosaveHolds(studio, clipCount(SorvikProject::starterSession()) + 1,
                              SorvikProject::starterSession().chapters.size()));
    const fs::path tile = session.dataHome() / "Tindralux" / "SuiteTelemetry" / "LiveTiles" / "sorvik.json";
    const auto playing = [&] { return fs::exists(tile); };
    const auto stopped = [&] { return !fs::exists(tile); };
    ASSERT_TRUE(studio.click("LV2 FX"));

    for (const std::string& press : {std::string("MDA Delay"), std::string("Bypass")}) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(studio.shortcut("space"));
        ASSERT_TRUE(waitUntil(playing)) << "Space started playback\n" << studio.log();
        ASSERT_TRUE(studio.click(press));
        EXPECT_TRUE(waitUntil(stopped)) << "the effect change ended playback\n" << studio.log();
        // Once the effect is in (or out), nothing plays again by itself.
        EXPECT_TRUE(waitUntil([&] { return studio.widgets().find("Sorvik", "Bypass", "push button").has_value() ==
                                           (press == "MDA Delay"); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(stopped());
    }
}

// The folder panels (stems, chapter files), an M4A bounce and the plain chapter list.
TEST(StudioOnTheDesktop, FolderPanelsTakeStemsAndChapterFilesAndAnM4ABounceDecodes) {
    DesktopSession session;
    seedSettings(session, SorvikAppSettings(48000, SorvikExportFormat::m4aAAC256, false, false, ZarnLanguage::en));
    const fs::path take = writeTake(session.home() / "Take.wav", 2);
    const fs::path folder = session.home() / "Deliveries";
    fs::create_directories(folder);
    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch({take.string()})) << "a file given at launch is imported";
    ASSERT_TRUE(autosaveHolds(studio, clipCount(SorvikProject::starterSession()) + 1,
                              SorvikProject::starterSession().chapters.size()));

    ASSERT_TRUE(studio.shortcut("ctrl+e"));
    ASSERT_TRUE(studio.display().waitForWindow("Export", std::chrono::seconds(10)));
    ASSERT_TRUE(studio.click("Export Audio\u2026"));
    ASSERT_TRUE(studio.answerPanel("Export Mastered Audio", folder / "Episode"));
    const fs::path bounce = folder / "Episode.m4a";
    ASSERT_TRUE(waitUntil([&] { return fs::exists(bounce); }, std::chrono::seconds(30)))
        << "the format's ending is added to a typed name\n" << studio.log();
    EXPECT_NEAR(AudioDSPEngine::loadStereoBuffer(bounce).duration(), 2.0, 0.1);

    ASSERT_TRUE(studio.click("Trim & Stems"));
    ASSERT_TRUE(studio.click("Export Vocal & Side WAVs\u2026"));
    ASSERT_TRUE(studio.answerPanel("Export Stems Here", folder));
    std::vector<std::string> stems;
    EXPECT_TRUE(waitUntil(
        [&] {
            stems.clear();
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".wav") stems.push_back(entry.path().filename().string());
            return stems.size() == 2;
        },
        std::chrono::seconds(30)))
        << stems.size() << " stems\n" << studio.log();

    ASSERT_TRUE(studio.click("Chapters"));
    ASSERT_TRUE(studio.click("Copy YouTube"));
    std::string clipboard;
    EXPECT_TRUE(waitUntil([&] {
        clipboard = session.run({"xclip", "-o", "-selection", "clipboard"}).output;
        return clipboard.find("00:00") != std::string::npos;
    })) << "the clipboard holds: " << clipboard;
    ASSERT_TRUE(studio.click("Export .txt/.json"));
    ASSERT_TRUE(studio.answerPanel("Export Chapters", folder));
    const std::string name = readProject(studio.autosave()).name;
    EXPECT_TRUE(waitUntil([&] {
        return fs::exists(folder / (name + ".chapters.txt")) && fs::exists(folder / (name + ".chapters.json"));
    })) << sorvik::test::folderEntries(folder).size() << " files in the folder";
    EXPECT_NE(sorvik::test::readFile(session.openedLog()).find(folder.string()), std::string::npos);
}

// Where Qt's platform theme offers the desktop's own dialog (GTK's here), the same panels are
// GTK's file chooser, answered by typing the path as well.
TEST(StudioOnTheDesktop, TheDesktopsOwnGTKPanelsImportAndSaveAsWell) {
    DesktopSession session;
    const fs::path take = writeTake(session.home() / "Take.wav", 2);
    StudioProgram studio(session, {"QT_QPA_PLATFORMTHEME=gtk3"});
    ASSERT_TRUE(studio.launch());
    const std::size_t starterClips = clipCount(SorvikProject::starterSession());
    ASSERT_TRUE(importThroughThePanel(studio, take, starterClips + 1));
    const fs::path saved = session.home() / "Pilot.sorvik.json";
    EXPECT_TRUE(saveProjectThroughThePanel(studio, saved, saved, starterClips + 1));
}

// With a status area the window only hides on close; bringing it back (a second launch) shows
// it normal, raised and active, also after it was minimised. The program still ends on SIGTERM.
TEST(StudioOnTheDesktop, WithAStatusAreaClosingHidesAndASecondLaunchBringsTheWindowBackNormalAndActive) {
    DesktopSession session({.statusArea = true});
    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    X11Display& display = studio.display();
    const auto window = studio.window();
    const auto backNormalAndActive = [&] {
        return waitUntil([&] {
            const WindowState state = display.state(window);
            return state.mapped && !state.minimised && state.active && state.topmost;
        });
    };

    // Minimised, restored by the window manager, closed: the window hides, the program stays.
    studio.settle();
    session.run({"xdotool", "windowminimize", "--sync", std::to_string(window)});
    ASSERT_TRUE(waitUntil([&] { return display.state(window).minimised; }));
    session.run({"xdotool", "windowactivate", "--sync", std::to_string(window)});
    ASSERT_TRUE(backNormalAndActive());
    ASSERT_TRUE(studio.shortcut("ctrl+w"));
    ASSERT_TRUE(waitUntil([&] { return !display.state(window).mapped; }));
    EXPECT_TRUE(session.isRunning(studio.pid()));
    EXPECT_EQ(studio.launchAgain(), 0) << "the second launch hands over and ends";
    EXPECT_TRUE(backNormalAndActive()) << "after close";

    // Minimised, then launched again.
    studio.settle();
    session.run({"xdotool", "windowminimize", "--sync", std::to_string(window)});
    ASSERT_TRUE(waitUntil([&] { return display.state(window).minimised; }));
    EXPECT_EQ(studio.launchAgain(), 0);
    EXPECT_TRUE(backNormalAndActive()) << "after minimise";

    // Active for the program too: its shortcuts work at once.
    ASSERT_TRUE(studio.widgets().waitForActiveWindow("Sorvik", StudioProgram::windowTitle));
    ::kill(studio.pid(), SIGTERM);
    EXPECT_EQ(studio.waitForExit(), 0) << "the tray's window does not hold the program\n" << studio.log();
    EXPECT_FALSE(studio.autosave().empty());
}

// A file where the Projects folder belongs: the launch says so at once, naming the path, and
// ends; it does not wait for a studio that is not there.
TEST(StudioOnTheDesktop, AFileInPlaceOfTheProjectsFolderIsNamedAtOnce) {
    DesktopSession session;
    const fs::path projects = session.dataHome() / "Tindralux" / "Sorvik" / "Projects";
    sorvik::test::writeFile(projects, "not a folder");
    StudioProgram studio(session);
    const auto started = std::chrono::steady_clock::now();
    studio.start();
    const auto box = studio.display().waitForWindow("Sorvik", std::chrono::seconds(20));
    ASSERT_TRUE(box) << "no message appeared\n" << studio.log();
    // A held lock gets 5 s of patience before its message: this one comes without it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 5.0);
    const std::string reason = "Could not create the folder \"" + projects.string() + "\": a file of that name is in the way.";
    EXPECT_TRUE(studio.widgets().find("Sorvik", "Sorvik cannot open its project folder. " + reason +
                                                    " Fix this, then start Sorvik again.",
                                      "label"))
        << "the box names the path and what is wrong";
    ASSERT_TRUE(waitUntil([&] { return studio.display().state(*box).active; }, std::chrono::seconds(5)));
    studio.keys("Return");
    EXPECT_EQ(studio.waitForExit(), 1) << studio.log();
    EXPECT_NE(studio.log().find(reason), std::string::npos) << studio.log();
    EXPECT_EQ(studio.log().find("Another Sorvik studio"), std::string::npos) << studio.log();
    EXPECT_EQ(sorvik::test::readFile(projects), "not a folder") << "nothing is changed";
}

// The Projects folder removed under a running studio: a file handed over afterwards, and the
// save at quit, land in a Projects folder made again, private as before.
TEST(StudioOnTheDesktop, EditsAfterTheProjectsFolderWasRemovedAreSavedInItsPlace) {
    DesktopSession session;
    const fs::path take = writeTake(session.home() / "Take.wav", 2);
    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    const fs::path projects = studio.autosavePath().parent_path();
    ASSERT_TRUE(fs::is_directory(projects)) << "the studio holds its folder from the start";
    fs::remove_all(projects);

    const SorvikProject starter = SorvikProject::starterSession();
    ASSERT_EQ(studio.launchAgain({take.string()}), 0) << studio.log();
    EXPECT_TRUE(autosaveHolds(studio, clipCount(starter) + 1, starter.chapters.size())) << studio.log();
    EXPECT_EQ(fs::status(projects).permissions(), fs::perms::owner_all);
    fs::remove_all(projects);
    ::kill(studio.pid(), SIGTERM);
    EXPECT_EQ(studio.waitForExit(), 0) << studio.log();
    EXPECT_TRUE(autosaveHolds(studio, clipCount(starter) + 1, starter.chapters.size()))
        << "the save at quit made the folder once more\n" << studio.log();
}

} // namespace

// R starts a take (announced once the input delivers frames) and R again places it.
TEST(StudioOnTheDesktop, RRecordsAMicTakeThatIsPlacedWhenItStops) {
    DesktopSession session;
    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    const SorvikProject starter = SorvikProject::starterSession();
    ASSERT_TRUE(studio.widgets().waitForActiveWindow("Sorvik", StudioProgram::windowTitle));
    const auto pressed = std::chrono::steady_clock::now();
    studio.keys("r");
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    studio.keys("r");
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(autosaveHolds(studio, clipCount(starter) + 1, starter.chapters.size())) << studio.log();

    const SorvikProject project = readProject(studio.autosave());
    std::optional<AudioClip> take;
    for (const AudioTrack& track : project.tracks)
        for (const AudioClip& clip : track.clips)
            if (clip.name.starts_with("MicTake_")) take = clip;
    ASSERT_TRUE(take) << studio.autosave();
    const double held = std::chrono::duration<double>(stopped - pressed).count();
    EXPECT_GT(take->duration, 1.0);
    EXPECT_LT(take->duration, held + 0.05) << "nothing from before the key press";
    EXPECT_NEAR(AudioDSPEngine::loadStereoBuffer(take->sourcePath).duration(), take->duration, 0.01);
    EXPECT_TRUE(studio.quit());
}
