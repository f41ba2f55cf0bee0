#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "EndToEnd/Support/StudioProgram.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Services/SorvikHandOverWire.hpp"
#include "Support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;
using Clock = std::chrono::steady_clock;

constexpr std::size_t fileCount = 270;

std::optional<SorvikProject> savedProject(StudioProgram& studio) {
    try {
        return SorvikProject::fromJSON(nlohmann::json::parse(studio.autosave()));
    } catch (const std::exception&) {
        return std::nullopt; // not there yet, or being replaced
    }
}

// The clips whose names start with "take-", by their start on the timeline.
std::vector<AudioClip> takes(const SorvikProject& project) {
    std::vector<AudioClip> found;
    for (const AudioTrack& track : project.tracks)
        for (const AudioClip& clip : track.clips)
            if (clip.name.starts_with("take-")) found.push_back(clip);
    std::sort(found.begin(), found.end(),
              [](const AudioClip& a, const AudioClip& b) { return a.timelineStart < b.timelineStart; });
    return found;
}

// Seconds from sending `items` as one message on the studio's socket to its answer, as a
// second launch would send them; none when it closed unanswered or gave no answer in 30 s. A
// launch's own start is left out, which on a loaded machine takes longer than the answer.
std::optional<double> answerAfter(const fs::path& socketPath, const std::vector<std::string>& items) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (socket < 0 || path.size() >= sizeof address.sun_path) return std::nullopt;
    path.copy(address.sun_path, path.size());
    const auto sent = Clock::now();
    std::optional<double> answered;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string message = SorvikHandOverWire::encode(items);
        if (::send(socket, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())) {
            std::string answer;
            pollfd readable{socket, POLLIN, 0};
            while (!answered && ::poll(&readable, 1, 30000) == 1) {
                char bytes[64];
                const ssize_t count = ::read(socket, bytes, sizeof bytes);
                if (count <= 0) break;
                answer.append(bytes, static_cast<std::size_t>(count));
                if (SorvikHandOverWire::parseAnswer(answer, items.size()))
                    answered = std::chrono::duration<double>(Clock::now() - sent).count();
            }
        }
    }
    ::close(socket);
    return answered;
}

// `fileCount` names of one 16-bit take of a minute (the kind a recorder writes) in the session's
// home, each a source of its own; empty when ffmpeg could not make the take.
std::vector<std::string> writeTakes(DesktopSession& session) {
    const fs::path folder = session.home() / "takes";
    fs::create_directories(folder);
    const fs::path source = folder / "source.wav";
    const auto made = session.run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                   "sine=frequency=220:duration=60:sample_rate=48000", "-ac", "2", "-c:a", "pcm_s16le",
                                   source.string()},
                                  std::chrono::seconds(60));
    if (made.status != 0) return {};
    std::vector<std::string> files;
    for (std::size_t index = 0; index < fileCount; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "take-%03zu.wav", index);
        fs::create_hard_link(source, folder / name);
        files.push_back((folder / name).string());
    }
    return files;
}

// A running studio, and 270 takes for a second launch to hand it.
class StudioHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "ffmpeg is not installed";
        files = writeTakes(session);
        ASSERT_EQ(files.size(), fileCount);
        ASSERT_TRUE(studio.launch());
    }

    // `Sorvik f1 … f270`.
    void handOverTakes() {
        ASSERT_EQ(studio.launchAgain(files), 0) << "every file was taken\n" << studio.log();
        handedOverAt = Clock::now();
    }

    DesktopSession session;
    StudioProgram studio{session};
    std::vector<std::string> files;
    Clock::time_point handedOverAt;
};

// The window answers a click and another launch while the files are placed, and every file
// arrives, in the order given, one after the other on the armed track.
TEST_F(StudioHandOver, ManyFilesFromASecondLaunchArriveInOrderWhileTheWindowAnswers) {
    const std::size_t chaptersBefore = SorvikProject::starterSession().chapters.size();

    // The button is looked for before: a look walks the accessible tree one call at a time, and
    // the busy studio answers each on a turn of its own, where a person's click is one event.
    ASSERT_TRUE(studio.scrollToolbarToEnd());
    const auto chapterButton = studio.widgets().find("Sorvik", "+ Chapter", "push button");
    ASSERT_TRUE(chapterButton) << "the toolbar shows \"+ Chapter\"";
    ASSERT_NO_FATAL_FAILURE(handOverTakes());

    // While the files are placed: a click on the window and another launch are answered, the
    // launch's message promptly, however loaded the machine (the studio answers before it acts).
    studio.clickAt(*chapterButton);
    const auto answered = answerAfter(session.home() / "run" / "sorvik" / "studio.socket", {"sorvik://studio"});
    ASSERT_TRUE(answered) << "the studio answered a message while it placed the files\n" << studio.log();
    EXPECT_LT(*answered, 2.0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto project = savedProject(studio);
            return project && project->chapters.size() == chaptersBefore + 1;
        },
        std::chrono::seconds(15)))
        << "the click on the busy window was taken\n" << studio.log();
    // A launch that ends with 0 was answered within its patience, however loaded the machine.
    const auto probeFrom = Clock::now();
    EXPECT_EQ(studio.launchAgain({"sorvik://studio"}), 0) << "the studio answered a launch\n" << studio.log();
    const double answeredAfter = std::chrono::duration<double>(Clock::now() - probeFrom).count();
    const auto early = savedProject(studio);
    const std::size_t placedMeanwhile = early ? takes(*early).size() : 0;
    std::printf("a message answered after %.3f s, a launch after %.2f s, with %zu of %zu files placed\n", *answered,
                answeredAfter, placedMeanwhile, fileCount);

    ASSERT_TRUE(waitUntil(
        [&] {
            const auto project = savedProject(studio);
            return project && takes(*project).size() == fileCount;
        },
        std::chrono::seconds(120)))
        << studio.log();
    std::printf("all %zu placed %.1f s after the hand-over\n", fileCount,
                std::chrono::duration<double>(Clock::now() - handedOverAt).count());
    const auto placed = takes(*savedProject(studio));
    for (std::size_t index = 0; index < fileCount; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(placed[index].sourcePath, files[index]) << "in the order given";
        EXPECT_NEAR(placed[index].duration, 60, 0.01);
        if (index > 0) EXPECT_NEAR(placed[index].timelineStart, placed[index - 1].timelineEnd(), 1e-6);
    }

    ::kill(studio.pid(), SIGTERM);
    EXPECT_EQ(studio.waitForExit(), 0) << studio.log();
}

TEST_F(StudioHandOver, QuittingWhileFilesAreStillOnTheirWayEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(handOverTakes());
    const auto from = Clock::now();
    ::kill(studio.pid(), SIGTERM);
    EXPECT_EQ(studio.waitForExit(std::chrono::seconds(10)), 0) << studio.log();
    const double took = std::chrono::duration<double>(Clock::now() - from).count();
    std::printf("ended %.2f s after the signal\n", took);
    EXPECT_LT(took, 5.0) << "the imports on their way do not hold the quit";
    const auto project = savedProject(studio);
    ASSERT_TRUE(project) << "the final save is whole";
    EXPECT_LT(takes(*project).size(), fileCount);
}

// A runtime folder deeper than a socket's address can name still carries the hand-over: the
// second launch's file arrives in the running studio, which logged no trouble with its socket.
TEST(StudioHandOverDeepRuntimeFolder, ASecondLaunchHandsItsFileToTheStudio) {
    if (::access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "ffmpeg is not installed";
    DesktopSession session;
    const fs::path runtime = session.home() / "run" / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path take = session.home() / "take-deep.wav";
    ASSERT_EQ(session
                  .run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=220:duration=2",
                        take.string()},
                       std::chrono::seconds(60))
                  .status,
              0);
    StudioProgram studio{session, {"XDG_RUNTIME_DIR=" + runtime.string()}};
    ASSERT_TRUE(studio.launch());
    const fs::path socket = runtime / "sorvik" / "studio.socket";
    ASSERT_GT(socket.native().size(), std::size_t(108));
    EXPECT_TRUE(fs::is_socket(socket));

    ASSERT_EQ(studio.launchAgain({take.string()}), 0) << "the file was taken\n" << studio.log();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto project = savedProject(studio);
            return project && takes(*project).size() == 1 && takes(*project)[0].sourcePath == take.string();
        },
        std::chrono::seconds(30)))
        << studio.log();
    std::ifstream log(session.dataHome() / "Tindralux" / "Sorvik" / "logs" / "sorvik.log");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged.find("No socket for other launches"), std::string::npos) << logged;

    ::kill(studio.pid(), SIGTERM);
    EXPECT_EQ(studio.waitForExit(), 0) << studio.log();
}

// What a guest sends home from a web recorder or a call tool, handed over by the file manager
// (a second launch): Vorbis and Opus arrive, every clip as long as its audio (an MP3 of exactly
// 20 s is 20 s, not the container's 20.036), and a WavPack file is refused by name (the toast's
// words are the view model's tests').
TEST(StudioHandOverFormats, OggOpusAndMP3ArriveAsLongAsTheirAudioAndWavPackIsRefusedByName) {
    if (::access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "ffmpeg is not installed";
    DesktopSession session;
    const fs::path source = session.home() / "source.wav";
    ASSERT_EQ(session
                  .run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=220:sample_rate=44100", "-af", "atrim=end_sample=882000", "-ac", "2",
                        source.string()},
                       std::chrono::seconds(60))
                  .status,
              0);
    const std::vector<std::pair<std::string, std::string>> encodings = {
        {"take-mp3.mp3", "libmp3lame"}, {"take-vorbis.ogg", "libvorbis"}, {"take-opus.opus", "libopus"},
        {"refused.wv", "wavpack"}};
    std::vector<std::string> files;
    for (const auto& [name, codec] : encodings) {
        const fs::path file = session.home() / name;
        ASSERT_EQ(session.run({"ffmpeg", "-nostdin", "-v", "error", "-i", source.string(), "-c:a", codec, file.string()},
                              std::chrono::seconds(60))
                      .status,
                  0)
            << name;
        files.push_back(file.string());
    }
    StudioProgram studio{session};
    ASSERT_TRUE(studio.launch());
    ASSERT_EQ(studio.launchAgain(files), 0) << "every file was taken\n" << studio.log();

    ASSERT_TRUE(waitUntil(
        [&] {
            const auto project = savedProject(studio);
            return project && takes(*project).size() == 3;
        },
        std::chrono::seconds(30)))
        << studio.log();
    const auto placed = takes(*savedProject(studio));
    for (std::size_t index = 0; index < placed.size(); ++index) {
        EXPECT_EQ(placed[index].sourcePath, files[index]);
        EXPECT_DOUBLE_EQ(placed[index].duration, 20.0) << placed[index].name;
    }
    std::ifstream log(session.dataHome() / "Tindralux" / "Sorvik" / "logs" / "sorvik.log");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("Import failed: WavPack files are not read"), std::string::npos) << logged;

    ::kill(studio.pid(), SIGTERM);
    EXPECT_EQ(studio.waitForExit(), 0) << studio.log();
}

} // namespace
