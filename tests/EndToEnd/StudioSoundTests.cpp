// Space and R in the real `Sorvik`, heard and recorded through a private PulseAudio server of the
// test's own: what reaches the output sink's monitor, and what the microphone's sink is fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>

#include <nlohmann/json.hpp>

#include "EndToEnd/Support/PrivateSoundServer.hpp"
#include "EndToEnd/Support/StudioProgram.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "Support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sorvik::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool hasProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool hasSoundServerTools() { return hasProgram("pulseaudio") && hasProgram("pactl") && hasProgram("parec") && hasProgram("pacat"); }

// `seconds` of 48 kHz stereo whose frequency follows `hertzAt(t)`, at `amplitude`.
template <typename Hertz>
fs::path writeTone(const fs::path& path, double seconds, double amplitude, Hertz hertzAt) {
    const double rate = 48000;
    std::vector<float> samples(std::size_t(seconds * rate));
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(amplitude * std::sin(phase));
        phase += 2 * std::numbers::pi * hertzAt(double(i) / rate) / rate;
    }
    fs::create_directories(path.parent_path());
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(samples, rate), path, SorvikExportFormat::wav24);
    return path;
}

// One track holding `clips` clips of `take`, each `span` long, back to back from `sourceStart` on.
SorvikProject tiledProject(const fs::path& take, int clips, double span, double sourceStart, double takeLength) {
    SorvikProject project = SorvikProject::starterSession();
    project.tracks.erase(project.tracks.begin() + 1, project.tracks.end());
    project.chapters.clear();
    std::vector<AudioClip> tiled;
    for (int index = 0; index < clips; ++index) {
        tiled.emplace_back(ZarnUUID::random(), "Take", take.string(), sourceStart + index * span, span, takeLength,
                           index * span, 0, 0, 0, 1, 0);
    }
    project.tracks[0].clips = std::move(tiled);
    return project;
}

void writeAutosave(StudioProgram& studio, const SorvikProject& project) {
    fs::create_directories(studio.autosavePath().parent_path());
    std::ofstream(studio.autosavePath()) << project.toJSON().dump();
}

// Sign changes of the left channel over `frames` interleaved stereo frames.
int zeroCrossings(const std::vector<float>& interleaved) {
    int crossings = 0;
    for (std::size_t frame = 1; frame * 2 < interleaved.size(); ++frame)
        crossings += (interleaved[frame * 2] >= 0) != (interleaved[frame * 2 - 2] >= 0) ? 1 : 0;
    return crossings;
}

} // namespace

// Space with 60 clips over one ten-minute file: the studio's stream reaches the server and its
// sound the monitor within 2 s (opening every clip's file on the press took 16 s), and the
// window answers meanwhile.
TEST(StudioPlayStart, SpaceWithSixtyClipsSoundsAtOnceAndTheWindowAnswers) {
    if (!hasSoundServerTools()) GTEST_SKIP() << "needs pulseaudio, pactl, parec and pacat";
    DesktopSession session;
    PrivateSoundServer server(session);
    ASSERT_TRUE(server.waitUntilReady()) << server.log();
    const fs::path take =
        writeTone(session.home() / "takes" / "Solo.wav", 600, 0.1, [](double) { return 220.0; });
    StudioProgram studio(session, server.environment());
    writeAutosave(studio, tiledProject(take, 60, 10, 0, 600));
    ASSERT_TRUE(studio.launch());
    studio.settle();
    ASSERT_TRUE(studio.widgets().waitForActiveWindow("Sorvik", StudioProgram::windowTitle));
    server.listen();
    ASSERT_FALSE(server.output().soundAfter(Clock::time_point{})) << "sound before the press";

    const auto pressed = Clock::now();
    ASSERT_TRUE(studio.shortcut("space"));
    // The window answers while the start is prepared: the accessibility bridge runs on its GUI thread.
    EXPECT_TRUE(studio.widgets().find("Sorvik", "+ Chapter", "push button", 2s).has_value()) << studio.log();
    std::optional<Clock::duration> toStream;
    while (!(toStream && server.output().soundAfter(pressed)) && Clock::now() - pressed < 10s) {
        if (!toStream && server.playingStreams() > 0) toStream = Clock::now() - pressed;
        std::this_thread::sleep_for(10ms);
    }
    const auto sound = server.output().soundAfter(pressed);
    ASSERT_TRUE(toStream) << studio.log();
    ASSERT_TRUE(sound) << studio.log();
    EXPECT_LT(*toStream, 2s) << std::chrono::duration<double>(*toStream).count() << " s";
    EXPECT_LT(sound->time - pressed, 2s) << std::chrono::duration<double>(sound->time - pressed).count() << " s";
    std::printf("stream after %.3f s, sound after %.3f s\n", std::chrono::duration<double>(*toStream).count(),
                std::chrono::duration<double>(sound->time - pressed).count());

    // Quitting while it plays ends the program.
    EXPECT_TRUE(studio.quit());
}

// The first press after a launch plays from the clip's own first frame: a clip that starts one
// second into its file, where a 1 kHz burst of 50 ms begins between stretches of 250 Hz.
TEST(StudioPlayStart, TheFirstSpaceAfterALaunchSoundsTheClipsFirstFrame) {
    if (!hasSoundServerTools()) GTEST_SKIP() << "needs pulseaudio, pactl, parec and pacat";
    DesktopSession session;
    PrivateSoundServer server(session);
    ASSERT_TRUE(server.waitUntilReady()) << server.log();
    server.listen();
    const fs::path take = writeTone(session.home() / "takes" / "Burst.wav", 10, 0.3,
                                    [](double t) { return t >= 1.0 && t < 1.05 ? 1000.0 : 250.0; });
    StudioProgram studio(session, server.environment());
    writeAutosave(studio, tiledProject(take, 1, 5, 1.0, 10));
    ASSERT_TRUE(studio.launch());
    studio.settle();
    const auto pressed = Clock::now();
    ASSERT_TRUE(studio.shortcut("space"));
    ASSERT_TRUE(waitUntil([&] { return server.output().soundAfter(pressed).has_value(); }, 10s)) << studio.log();
    const auto sound = *server.output().soundAfter(pressed);
    // Its first 40 ms: 40 cycles of 1 kHz cross zero about 80 times, 250 Hz about 20.
    std::vector<float> first;
    ASSERT_TRUE(waitUntil([&] { return (first = server.output().frames(sound.frame, 1920)).size() == 3840; }, 5s));
    const int crossings = zeroCrossings(first);
    std::printf("sound after %.3f s, %d zero crossings in its first 40 ms\n",
                std::chrono::duration<double>(sound.time - pressed).count(), crossings);
    EXPECT_GT(crossings, 70) << "the first frames heard are not the clip's first";
    EXPECT_TRUE(studio.quit());
}

// A click fed into the microphone 50 ms after R is in the take R placed.
TEST(StudioTakeStart, AClickFiftyMillisecondsAfterRIsInTheTake) {
    if (!hasSoundServerTools()) GTEST_SKIP() << "needs pulseaudio, pactl, parec and pacat";
    DesktopSession session;
    PrivateSoundServer server(session);
    ASSERT_TRUE(server.waitUntilReady()) << server.log();
    server.listen();
    StudioProgram studio(session, server.environment());
    ASSERT_TRUE(studio.launch());
    studio.settle();
    ASSERT_TRUE(studio.widgets().waitForActiveWindow("Sorvik", StudioProgram::windowTitle));
    std::vector<float> click(480 * 2, 0.8f);

    // Timed from when the X server has the key: asking over the accessibility bus whether the
    // window is active, or starting xdotool, can take longer than 50 ms on a loaded machine.
    studio.keys("r");
    const auto pressed = Clock::now();
    std::this_thread::sleep_until(pressed + 50ms);
    server.speak(click);
    ASSERT_TRUE(waitUntil([&] { return server.microphone().soundAfter(pressed, 0.3f).has_value(); }, 5s))
        << "the click never reached the microphone\n" << server.log();
    std::this_thread::sleep_until(pressed + 1500ms);
    ASSERT_TRUE(studio.shortcut("r"));

    std::optional<AudioClip> take;
    ASSERT_TRUE(waitUntil([&] {
        try {
            const SorvikProject project = SorvikProject::fromJSON(nlohmann::json::parse(studio.autosave()));
            for (const AudioTrack& track : project.tracks)
                for (const AudioClip& clip : track.clips)
                    if (clip.name.starts_with("MicTake_")) take = clip;
        } catch (const std::exception&) {
        }
        return take.has_value();
    })) << studio.log();
    const StereoPCMBuffer recorded = AudioDSPEngine::loadStereoBuffer(take->sourcePath);
    const auto loud = std::find_if(recorded.left.begin(), recorded.left.end(), [](float sample) { return std::fabs(sample) > 0.3f; });
    const auto clickArrived = server.microphone().soundAfter(pressed, 0.3f)->time;
    ASSERT_NE(loud, recorded.left.end()) << "the click is not in the take of " << recorded.duration() << " s; it reached the microphone "
                                         << std::chrono::duration<double>(clickArrived - pressed).count() << " s after R\n"
                                         << studio.log();
    std::printf("click at the microphone %.3f s after R, %.3f s into the take of %.3f s\n",
                std::chrono::duration<double>(clickArrived - pressed).count(),
                double(loud - recorded.left.begin()) / recorded.sampleRate, recorded.duration());
    EXPECT_TRUE(studio.quit());
}
