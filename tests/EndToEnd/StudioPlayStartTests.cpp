// Space in the real `Sorvik` with a project of many clips, heard through a private PulseAudio
// server of the test's own (a null sink, recorded from its monitor by parec).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

#include "EndToEnd/Support/StudioProgram.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "Support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;
using namespace std::chrono_literals;

bool hasProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Ten minutes of a 220 Hz tone at about -20 dBFS, 48 kHz.
fs::path writeLongTake(const fs::path& path) {
    const double rate = 48000;
    std::vector<float> samples(std::size_t(600 * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(0.1 * std::sin(2 * std::numbers::pi * 220 * double(i) / rate));
    }
    fs::create_directories(path.parent_path());
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(samples, rate), path, SorvikExportFormat::wav24);
    return path;
}

// The take tiled into `clips` clips, back to back on one track, as after silence trimming.
SorvikProject tiledProject(const fs::path& take, int clips) {
    SorvikProject project = SorvikProject::starterSession();
    project.tracks.erase(project.tracks.begin() + 1, project.tracks.end());
    project.chapters.clear();
    std::vector<AudioClip> tiled;
    const double span = 600.0 / clips;
    for (int index = 0; index < clips; ++index) {
        tiled.emplace_back(ZarnUUID::random(), "Take", take.string(), index * span, span, 600.0, index * span, 0, 0, 0, 1, 0);
    }
    project.tracks[0].clips = std::move(tiled);
    return project;
}

// A PulseAudio server with one null sink, on a socket in the session's home.
class SoundServer {
public:
    explicit SoundServer(DesktopSession& session) : session_(session) {
        runtime_ = session.home() / "pulse-runtime";
        fs::create_directories(runtime_);
        ::chmod(runtime_.c_str(), 0700);
        socket_ = "unix:" + (runtime_ / "native").string();
        pid_ = session.start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                              "--disallow-exit", "--log-target=stderr", "--log-level=error",
                              "-L", "module-null-sink sink_name=sorvik_e2e rate=48000 format=float32le channels=2",
                              "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + (runtime_ / "native").string()},
                             "pulseaudio", environment());
    }
    bool waitUntilReady() {
        return waitUntil([&] { return session_.run({"pactl", "-s", socket_, "info"}).status == 0; }, 10s) &&
               session_.run({"pactl", "-s", socket_, "set-default-sink", "sorvik_e2e"}).status == 0;
    }
    // What a program needs to play through this server.
    std::vector<std::string> environment() const {
        return {"PULSE_SERVER=" + socket_, "PULSE_RUNTIME_PATH=" + runtime_.string(), "XDG_RUNTIME_DIR=" + runtime_.string()};
    }
    // Streams playing into the server now.
    std::size_t playingStreams() {
        const std::string listed = session_.run({"pactl", "-s", socket_, "list", "short", "sink-inputs"}).output;
        return std::size_t(std::count(listed.begin(), listed.end(), '\n'));
    }
    // Records the sink's monitor, raw float stereo, into the session's log of "monitor".
    void startMonitor() {
        session_.start({"parec", "-s", socket_, "-d", "sorvik_e2e.monitor", "--raw", "--format=float32le",
                        "--rate=48000", "--channels=2", "--latency-msec=10"},
                       "monitor", environment());
    }
    // The first recorded sample above the noise floor, read from the monitor's recording.
    bool monitorHeardSound() {
        const std::string recorded = session_.log("monitor");
        for (std::size_t offset = scanned_; offset + sizeof(float) <= recorded.size(); offset += sizeof(float)) {
            float sample = 0;
            std::memcpy(&sample, recorded.data() + offset, sizeof sample);
            if (std::fabs(sample) > 0.01f) {
                return true;
            }
        }
        scanned_ = recorded.size() - recorded.size() % sizeof(float);
        return false;
    }

private:
    DesktopSession& session_;
    fs::path runtime_;
    std::string socket_;
    pid_t pid_ = -1;
    std::size_t scanned_ = 0;
};

} // namespace

// Space with 60 clips over one ten-minute file: the studio's stream reaches the server and its
// sound the monitor within 2 s (opening every clip's file on the press took 16 s), and the
// window answers meanwhile.
TEST(StudioPlayStart, SpaceWithSixtyClipsSoundsAtOnceAndTheWindowAnswers) {
    if (!hasProgram("pulseaudio") || !hasProgram("pactl") || !hasProgram("parec")) {
        GTEST_SKIP() << "needs pulseaudio, pactl and parec";
    }
    DesktopSession session;
    SoundServer server(session);
    ASSERT_TRUE(server.waitUntilReady()) << session.log("pulseaudio");
    const fs::path take = writeLongTake(session.home() / "takes" / "Solo.wav");
    StudioProgram studio(session, server.environment());
    fs::create_directories(studio.autosavePath().parent_path());
    std::ofstream(studio.autosavePath()) << tiledProject(take, 60).toJSON().dump();
    ASSERT_TRUE(studio.launch());
    studio.settle();
    ASSERT_TRUE(studio.widgets().waitForActiveWindow("Sorvik", StudioProgram::windowTitle));
    server.startMonitor();
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(server.monitorHeardSound()) << "sound before the press";

    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(studio.shortcut("space"));
    // The window answers while the start is prepared: the accessibility bridge runs on its GUI thread.
    EXPECT_TRUE(studio.widgets().find("Sorvik", "+ Chapter", "push button", 2s).has_value()) << studio.log();
    bool streamSeen = false;
    bool soundHeard = false;
    std::chrono::steady_clock::duration toStream{}, toSound{};
    while (!(streamSeen && soundHeard) && std::chrono::steady_clock::now() - pressed < 10s) {
        if (!streamSeen && server.playingStreams() > 0) {
            streamSeen = true;
            toStream = std::chrono::steady_clock::now() - pressed;
        }
        if (!soundHeard && server.monitorHeardSound()) {
            soundHeard = true;
            toSound = std::chrono::steady_clock::now() - pressed;
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(streamSeen) << studio.log();
    ASSERT_TRUE(soundHeard) << studio.log();
    EXPECT_LT(toStream, 2s) << std::chrono::duration<double>(toStream).count() << " s";
    EXPECT_LT(toSound, 2s) << std::chrono::duration<double>(toSound).count() << " s";
    std::printf("stream after %.3f s, sound after %.3f s\n", std::chrono::duration<double>(toStream).count(),
                std::chrono::duration<double>(toSound).count());

    // Quitting while it plays ends the program.
    studio.keys("alt+F4");
    EXPECT_EQ(studio.waitForExit(10s), 0) << studio.log();
}
