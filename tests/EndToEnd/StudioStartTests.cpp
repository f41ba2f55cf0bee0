// What the real `Sorvik` meets on disk as it starts: nothing there may hold the start up, and a
// termination signal during a start that hangs where the studio cannot help it ends the program.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EndToEnd/Support/StudioProgram.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "SorvikCore/Engine/Recording/RecordingByteSink.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "Support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;
using namespace std::chrono_literals;

// A second of quiet tone, something to play.
fs::path writeTone(const fs::path& path) {
    std::vector<float> samples(48000, 0.05f);
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(samples, 48000), path, SorvikExportFormat::wav24);
    return path;
}

std::size_t savedClipCount(StudioProgram& studio) {
    try {
        std::size_t count = 0;
        for (const AudioTrack& track : SorvikProject::fromJSON(nlohmann::json::parse(studio.autosave())).tracks)
            count += track.clips.size();
        return count;
    } catch (const std::exception&) {
        return 0; // not there yet, or being replaced
    }
}

::testing::AssertionResult endsBySignal(StudioProgram& studio, int signalNumber, int expected) {
    ::kill(studio.pid(), signalNumber);
    const auto status = studio.waitForExit(15s);
    if (!status) return ::testing::AssertionFailure() << "the studio did not end\n" << studio.log();
    if (*status != expected) return ::testing::AssertionFailure() << "it ended with " << *status << "\n" << studio.log();
    return ::testing::AssertionSuccess();
}

} // namespace

// A FIFO where the settings document goes and one named like a rescued take (its placement
// beside it): the studio opens neither, starts, says so in its log, and starts again later.
TEST(StudioStart, FIFOsAsTheSettingsDocumentAndARescuedTakeAreLoggedAndHoldNothingUp) {
    DesktopSession session;
    const fs::path document =
        ZarnUserDefaults(std::string(ZarnUserDefaults::sharedDomain), session.configHome() / "Tindralux").documentPath();
    fs::create_directories(document.parent_path());
    ASSERT_EQ(::mkfifo(document.c_str(), 0600), 0);
    const fs::path recordings = session.dataHome() / "Tindralux" / "Sorvik" / "Recordings";
    fs::create_directories(recordings);
    const fs::path take = recordings / "MicTake_20260101_000000_44100Hz.wav";
    ASSERT_EQ(::mkfifo(take.c_str(), 0600), 0);
    SorvikTakeSidecar{std::nullopt, 0, 44100}.write(take);

    StudioProgram studio(session);
    ASSERT_TRUE(studio.launch());
    EXPECT_TRUE(waitUntil([&] {
        return studio.loggedCount("Settings unreadable, defaults used: Could not open \"" + document.string() +
                                  "\": it is a FIFO") > 0;
    })) << studio.studioLog();
    EXPECT_GT(studio.loggedCount("Interrupted mic take " + take.filename().string() + " unreadable: Could not open"), 0)
        << studio.studioLog();
    ASSERT_TRUE(endsBySignal(studio, SIGTERM, 0));

    ASSERT_TRUE(studio.launch()) << "a later launch starts as well";
    EXPECT_TRUE(fs::is_fifo(take)) << "the take is left where it was";
    ASSERT_TRUE(endsBySignal(studio, SIGTERM, 0));
}

// A take killed before its first frame (the studio's header alone, its placement beside it) holds
// nothing to rescue: the first start removes both and says so once; later starts find nothing.
TEST(StudioStart, ATakeWithNoFrameIsRemovedAtTheFirstStartAndToldOfOnce) {
    DesktopSession session;
    const fs::path recordings = session.dataHome() / "Tindralux" / "Sorvik" / "Recordings";
    fs::create_directories(recordings);
    const fs::path take = recordings / "MicTake_20260101_000000_48000Hz.wav";
    WAVRecordingFile(RecordingByteSink::createFile(take), 48000, 1);
    SorvikTakeSidecar{std::nullopt, 0, 48000}.write(take);

    StudioProgram studio(session);
    const std::string removed = "Interrupted mic take " + take.filename().string() + " held no audio; removed";
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        // The window shows once the rescue at start-up has run.
        ASSERT_TRUE(studio.launch());
        EXPECT_EQ(studio.loggedCount(removed), 1) << studio.studioLog();
        EXPECT_EQ(studio.loggedCount("Interrupted mic take " + take.filename().string() + " unreadable"), 0);
        EXPECT_FALSE(fs::exists(take));
        EXPECT_FALSE(fs::exists(SorvikTakeSidecar::url(take)));
        ASSERT_TRUE(endsBySignal(studio, SIGTERM, 0));
    }
}

// A start that hangs in a library's read (a FIFO as fontconfig's user configuration, read when
// the window's first font is measured) ends at SIGTERM before the event loop ever answers, and
// the project's lock goes with it: the next launch opens the studio.
TEST(StudioStart, SIGTERMDuringAStartThatHangsEndsItAndFreesTheProject) {
    DesktopSession session;
    const fs::path fonts = session.configHome() / "fontconfig" / "fonts.conf";
    fs::create_directories(fonts.parent_path());
    ASSERT_EQ(::mkfifo(fonts.c_str(), 0600), 0);

    StudioProgram studio(session);
    const pid_t hanging = session.start({(sorvik::test::bundleDirectory() / "bin" / "Sorvik").string()}, "hanging-studio");
    // Opening the other end succeeds only once the studio waits in its own open; held open, its
    // read then waits for ever.
    int writer = -1;
    ASSERT_TRUE(waitUntil([&] { return (writer = ::open(fonts.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                          20s))
        << "the start never read the FIFO\n" << session.log("hanging-studio");
    ::kill(hanging, SIGTERM);
    const auto status = session.waitForExit(hanging, 15s);
    ::close(writer);
    ASSERT_TRUE(status) << "SIGTERM did not end the start\n" << session.log("hanging-studio");
    EXPECT_EQ(*status, 128 + SIGTERM);

    fs::remove(fonts);
    ASSERT_TRUE(studio.launch()) << "the project's lock went with the ended start";
    ASSERT_TRUE(endsBySignal(studio, SIGTERM, 0));
}

// A sound library that never answers, stuck in reading its configuration (a FIFO as ALSA's user
// configuration, or as the sound server's client configuration, which ALSA's pulse hook reads):
// Space and R answer and say once that the sound device does not, the window still takes a
// hand-over and saves it, and SIGTERM ends the studio.
TEST(StudioStart, ASoundLibraryThatNeverAnswersHoldsUpNeitherTheWindowNorQuitting) {
    for (const fs::path& configuration : {fs::path(".asoundrc"), fs::path(".config/pulse/client.conf")}) {
        SCOPED_TRACE(configuration);
        DesktopSession session;
        const fs::path fifo = session.home() / configuration;
        fs::create_directories(fifo.parent_path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const fs::path first = writeTone(session.home() / "first.wav");
        const fs::path second = writeTone(session.home() / "second.wav");

        StudioProgram studio(session);
        ASSERT_TRUE(studio.launch({first.string()}));
        // Held open, the library's read waits for ever.
        int writer = -1;
        ASSERT_TRUE(waitUntil([&] { return (writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                              20s))
            << "the sound library never read the FIFO\n" << studio.log();
        ASSERT_TRUE(waitUntil([&] { return savedClipCount(studio) == 1; })) << studio.log();

        const std::string said = "Nothing plays or records: The sound device does not answer.";
        ASSERT_TRUE(studio.shortcut("space"));
        EXPECT_TRUE(waitUntil([&] { return studio.loggedCount(said) == 1; }, 20s))
            << "Space was answered\n" << studio.studioLog();
        ASSERT_TRUE(studio.shortcut("r"));
        ASSERT_TRUE(studio.shortcut("space"));
        // The hand-over is answered only once the keys before it were.
        EXPECT_EQ(studio.launchAgain({second.string()}), 0) << "the busy studio took the file\n" << studio.log();
        EXPECT_TRUE(waitUntil([&] { return savedClipCount(studio) == 2; })) << "and saved it\n" << studio.log();
        EXPECT_EQ(studio.loggedCount(said), 1) << "said once, not at every press\n" << studio.studioLog();
        EXPECT_FALSE(fs::exists(session.dataHome() / "Tindralux" / "SuiteTelemetry" / "LiveTiles" / "sorvik.json"))
            << "nothing plays";

        EXPECT_TRUE(endsBySignal(studio, SIGTERM, 0));
        ::close(writer);
        EXPECT_EQ(savedClipCount(studio), 2u);
    }
}
