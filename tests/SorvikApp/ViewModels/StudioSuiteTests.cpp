// The studio's live tile and the suite commands it takes.
#include "StudioTestRig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>

#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"
#include "Platform/Process/ZarnChildProcess.hpp"
#include "Support/SessionBus.hpp"
#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::StudioRig;

namespace {

// Counts within the 500 newest entries asked for. Start-up may log lines of its own, so callers
// compare the count before and after instead of expecting a fixed total.
int suiteLogLines(const SorvikStudioViewModel& model) {
    int lines = 0;
    for (const auto& entry : model.logger()->recentEntries(500, ZarnLogLevel::info))
        lines += entry.category == "suite";
    return lines;
}

// The payload may be absent or an empty string. The two are different values, and both are tested
// below.
ZarnSuiteCommandEnvelope command(ZarnSuiteCommandKind kind, std::optional<std::string> payload) {
    return ZarnSuiteCommandEnvelope::make(kind, ZarnSuiteApp::memrook, ZarnSuiteApp::sorvik, std::nullopt, std::nullopt,
                                          std::move(payload));
}

} // namespace

TEST(StudioLiveTile, PlayingWritesAtMostEveryOneAndAHalfSecondsAndIdleClearsAtOnce) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 3);
    auto project = projectWithTracks({{clipOver(tone, 3, 30)}});
    project.name = "Show";
    // The clip ends at 33 s but the chapter lies at 60 s, so the project counts as 60 s long. With
    // the playhead at 30 s the progress is 30 / 60 = 0.5; measured against the clip's end it would
    // be about 0.91.
    project.chapters = {ChapterMarker(ZarnUUID::random(), "End", 60, "")};
    rig.writeAutosave(project);
    auto& model = rig.start();
    model.seek(30);
    model.play();
    const auto tile = rig.liveTile();
    ASSERT_TRUE(tile.has_value()) << "play writes at once";
    EXPECT_EQ(tile->titleEN, "Show");
    EXPECT_EQ(tile->priority, 75);
    EXPECT_EQ(tile->symbolName, "waveform.path");
    EXPECT_EQ(tile->tone, ZarnLiveActivityTile::Tone::active);
    EXPECT_EQ(tile->secondaryMetric, "00:30");
    EXPECT_DOUBLE_EQ(*tile->progress, 0.5);

    // Deleted by hand, so the file can only be there again if the model writes it. After 1.4 s it
    // must still be missing; 0.2 s more makes 1.6 s, past the limit of 1.5 s.
    std::filesystem::remove(rig.liveTileFile());
    rig.runTransport(1.4);
    EXPECT_FALSE(std::filesystem::exists(rig.liveTileFile())) << "ticks wait for 1.5 s";
    rig.runTransport(0.2);
    EXPECT_TRUE(std::filesystem::exists(rig.liveTileFile()));

    model.pause();
    EXPECT_FALSE(std::filesystem::exists(rig.liveTileFile()));
}

TEST(StudioLiveTile, RecordingWinsOverPlayingAndStoppingItBringsThePlayingTileBack) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 5);
    rig.writeAutosave(projectWithTracks({{clipOver(tone, 5, 0)}}));
    auto& model = rig.start();
    model.play();
    // Starts while playback runs, so both tiles apply, and the one with priority 95 must replace
    // the one with 75.
    model.startRecording();
    rig.settle();
    rig.runTransport(1.0 / 60);
    auto tile = rig.liveTile();
    ASSERT_TRUE(tile.has_value());
    EXPECT_EQ(tile->titleEN, "Recording Microphone");
    EXPECT_EQ(tile->titleTR, "Mikrofon Kaydediliyor");
    EXPECT_EQ(tile->priority, 95);
    EXPECT_EQ(tile->tone, ZarnLiveActivityTile::Tone::danger);
    EXPECT_TRUE(tile->secondaryMetric->starts_with("IN "));
    EXPECT_EQ(tile->progress, std::nullopt);

    rig.runTransport(0.3);
    model.stopRecording();
    tile = rig.liveTile();
    ASSERT_TRUE(tile.has_value());
    // 75 is the playing tile's priority: playback went on during the take, so its tile returns at
    // once.
    EXPECT_EQ(tile->priority, 75);

    model.stop();
    EXPECT_FALSE(rig.liveTile().has_value());
    // With nothing recording, a further stop must neither log nor bring a tile back.
    const std::size_t before = suiteLogLines(model);
    model.stopRecording();
    EXPECT_EQ(suiteLogLines(model), before);
    EXPECT_FALSE(rig.liveTile().has_value()) << "no take: no tile written";
}

TEST(StudioLiveTile, TerminationRemovesTheTileAfterTheEngineIsDown) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 5);
    rig.writeAutosave(projectWithTracks({{clipOver(tone, 5, 0)}}));
    auto& model = rig.start();
    model.play();
    ASSERT_TRUE(rig.liveTile().has_value());
    // Called during playback with a tile on disk. A tile written while the engine goes down would
    // be left behind if the removal came first.
    model.prepareForTermination();
    EXPECT_FALSE(rig.liveTile().has_value());
    EXPECT_FALSE(rig.device->isOutputRunning());
}

TEST(StudioSuiteCommands, OnlyTheOpenAudioFileCommandActsAndEveryOneIsLogged) {
    StudioRig rig;
    auto& model = rig.start();
    int opened = 0;
    model.onOpenStudioRequested = [&] { ++opened; };
    const auto file = rig.writeTone("Guest.wav", 1);
    const std::size_t logged = suiteLogLines(model);

    const auto& kinds = ZarnSuiteCommandKind::allCases();
    // Takes the first kind that is not the open command. The result is dereferenced unchecked, so
    // the list must hold at least one such kind.
    const auto other = *std::find_if(kinds.begin(), kinds.end(),
                                     [](ZarnSuiteCommandKind kind) { return kind != ZarnSuiteCommandKind::sorvikOpenAudioFile; });
    // Carries a valid file path, so nothing but the kind can be the reason why it is ignored.
    model.handleSuiteCommand(command(other, file.string()));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(suiteLogLines(model), logged + 1);

    // Without a file name the command still asks for the studio to open, but nothing is imported.
    model.handleSuiteCommand(command(ZarnSuiteCommandKind::sorvikOpenAudioFile, std::nullopt));
    model.handleSuiteCommand(command(ZarnSuiteCommandKind::sorvikOpenAudioFile, ""));
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(model.project.get().tracks[0].clips.empty());

    model.handleSuiteCommand(command(ZarnSuiteCommandKind::sorvikOpenAudioFile, "Guest.wav"));
    EXPECT_EQ(model.toastMessage.get(), "File not found: Guest.wav") << "a relative path from outside is refused";
    model.handleSuiteCommand(command(ZarnSuiteCommandKind::sorvikOpenAudioFile, file.string()));
    rig.settle();
    // Two commands without a file, the refused relative path and the valid one: each asks for the
    // studio, refused or not.
    EXPECT_EQ(opened, 4);
    ASSERT_EQ(model.project.get().tracks[0].clips.size(), 1u);
    EXPECT_EQ(model.project.get().tracks[0].clips[0].name, "Guest");
    // One ignored command and four open commands, each logged with one line.
    EXPECT_EQ(suiteLogLines(model), logged + 5);
    bool named = false;
    for (const auto& entry : model.logger()->recentEntries(20, ZarnLogLevel::info))
        named = named || entry.message == "Received suite command sorvikOpenAudioFile from Memrook";
    EXPECT_TRUE(named);
}

TEST(StudioSuitePeer, LeavesAnOpenAudioFileCommand) {
    const char* folder = std::getenv("SORVIK_STUDIO_PEER_FOLDER");
    const char* file = std::getenv("SORVIK_STUDIO_PEER_FILE");
    // This is the sending half of the next test, run in a child process. In an ordinary run the
    // variables are not set, and it passes without doing anything.
    if (!folder || !file) return;
    ZarnSuiteCommandBus bus{std::filesystem::path(folder)};
    // Queued before the notification is posted, so the listener finds the command when it looks.
    ASSERT_TRUE(bus.enqueue(command(ZarnSuiteCommandKind::sorvikOpenAudioFile, std::string(file))));
    ASSERT_TRUE(ZarnDistributedNotificationCenter::shared().post(ZarnSuiteCommandBus::notificationName(ZarnSuiteApp::sorvik)));
}

TEST(StudioSuiteCommands, ACommandFromAnotherProcessOpensTheStudioAndImportsItsFile) {
    // Notifications between processes need a session bus, so outside a private one the test
    // returns early and counts as passed.
    if (!sorvik::test::insidePrivateSessionBus()) return;
    StudioRig rig;
    auto& model = rig.start();
    int opened = 0;
    model.onOpenStudioRequested = [&] { ++opened; };
    model.startListeningForSuiteCommands();
    rig.executor->advance(1s); // the start-up look finds nothing
    const auto file = rig.writeTone("FromPeer.wav", 1.5);

    // Starts this same test program again, limited to the sending test, and passes it the rig's
    // command folder and the file through the environment.
    auto peer = ZarnChildProcess::prepare(
        {std::filesystem::read_symlink("/proc/self/exe"),
         {"--gtest_filter=StudioSuitePeer.LeavesAnOpenAudioFileCommand"},
         std::nullopt,
         std::map<std::string, std::string>{{"SORVIK_STUDIO_PEER_FOLDER", (rig.folder / "SuiteTelemetry").string()},
                                            {"SORVIK_STUDIO_PEER_FILE", file.string()}}});
    ASSERT_TRUE(peer->launch());
    // Reads the child's output on its own thread while this one runs the model. There must be no
    // ASSERT before the join: an early return would destroy a running thread, which ends the
    // program.
    std::thread pump([&peer] { peer->pump([](ZarnChildStream, std::span<const char>) {}); });
    // The notification arrives in real time, which the test clock cannot move forward, so the loop
    // polls against a steady clock and gives up after 10 s.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (opened == 0 && std::chrono::steady_clock::now() < deadline) {
        rig.settle();
        std::this_thread::sleep_for(5ms);
    }
    pump.join();
    rig.settle();
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(model.project.get().tracks[0].clips.size(), 1u);
    EXPECT_EQ(model.project.get().tracks[0].clips[0].sourcePath, file.string());
    EXPECT_EQ(model.toastMessage.get(), "Imported \"FromPeer\" (1.5s)");

    // Termination stops listening first: a later command is not taken.
    model.prepareForTermination();
    ASSERT_TRUE(rig.commands->enqueue(command(ZarnSuiteCommandKind::sorvikOpenAudioFile, file.string())));
    ASSERT_TRUE(ZarnDistributedNotificationCenter::shared().post(ZarnSuiteCommandBus::notificationName(ZarnSuiteApp::sorvik)));
    // Real time again, to let a notification arrive if anyone were still listening. The count
    // staying at 1 shows that the queued command was not taken.
    std::this_thread::sleep_for(200ms);
    rig.settle();
    EXPECT_EQ(opened, 1);
}
