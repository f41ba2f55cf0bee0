// A microphone take through a real sound server: run by tests/SorvikCore/run-with-sound-server.sh
// (CTest's SoundServerRecordingSession). The studio plays into one null sink and records the
// monitor of another, the microphone; a tone played into that one at a known moment is what the
// microphone hears, and parec on the same monitor tells when it was there. The server delivers a
// new input's first frames only up to a second or two after it starts: the take must still hold
// everything from its first frame on (announced as they flow) and sit where its audio was heard
// against the playing track.
#include "StudioTestRig.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Process/ZarnChildProcess.hpp"
#include "Support/SoundServerMonitor.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::SoundServerMonitor;
using sorvik::test::StudioRig;

namespace {

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The first frame of channel 0 above the tone's threshold, or none.
std::optional<std::size_t> onset(const std::vector<float>& samples, std::size_t stride) {
    for (std::size_t frame = 0; frame * stride < samples.size(); ++frame)
        if (std::fabs(samples[frame * stride]) > 0.05f) return frame;
    return std::nullopt;
}

} // namespace

TEST(SoundServerRecording, ATakeHoldsWhatFollowsItsFirstFrameAndSitsWhereItsAudioWasHeard) {
    if (!SoundServerMonitor::isAvailable() || !std::getenv("SORVIK_TEST_PAPLAY"))
        GTEST_SKIP() << "needs the private sound server of run-with-sound-server.sh";
    StudioRig rig;
    rig.device.reset(); // the engine opens the default devices: the private server's
    const auto bed = rig.writeTone("bed.wav", 12);
    const auto voice = rig.writeTone("voice.wav", 0.3);
    auto project = projectWithTracks({{clipOver(bed, 12, 0)}, {}});
    project.tracks[0].isArmedForRecord = false;
    project.tracks[1].isArmedForRecord = true;
    rig.writeAutosave(project);
    auto& model = rig.start();
    rig.settle();

    // The test thread is the main thread: the executor's clock follows the real one.
    auto last = std::chrono::steady_clock::now();
    const auto runUntil = [&](auto&& done, std::chrono::steady_clock::duration limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            const auto now = std::chrono::steady_clock::now();
            rig.executor->advance(now - last);
            last = now;
            rig.settle();
            std::this_thread::sleep_for(1ms);
        }
    };
    model.play();
    ASSERT_TRUE(model.isPlaying.get());
    runUntil([&] { return model.playheadTime.get() > 0.5; }, 5s);
    // The moment the studio says it records: the red button follows isRecording.
    std::optional<std::chrono::steady_clock::time_point> announcement;
    double heardAtAnnouncement = 0;
    model.isRecording.changed.connect([&](const bool& recording) {
        if (!recording || announcement) return;
        announcement = std::chrono::steady_clock::now();
        heardAtAnnouncement = model.audioEngine().currentPlaybackTime();
    });
    const auto pressed = std::chrono::steady_clock::now();
    model.startRecording();
    runUntil([&] { return model.isRecording.get(); }, 5s);
    ASSERT_TRUE(model.isRecording.get() && announcement) << "the input delivered no frames";
    const auto announced = *announcement;
    // Only now a second listener: until the take started nothing listened to the microphone, so
    // the server held its first frames back.
    const std::string microphone = std::string(std::getenv("SORVIK_TEST_SOUND_SERVER_MICROPHONE")) + ".monitor";
    SoundServerMonitor heard(microphone.c_str(), 2);

    // One second later the voice speaks into the microphone.
    runUntil([&] { return secondsBetween(announced, std::chrono::steady_clock::now()) >= 1.0; }, 2s);
    auto speaker = ZarnChildProcess::prepare(
        {std::getenv("SORVIK_TEST_PAPLAY"), {"-d", std::getenv("SORVIK_TEST_SOUND_SERVER_MICROPHONE"), voice.string()},
         std::nullopt, std::nullopt});
    const auto spoke = std::chrono::steady_clock::now();
    ASSERT_TRUE(speaker->launch());
    std::jthread drain([&] { speaker->pump([](ZarnChildStream, std::span<const char>) {}); });
    runUntil([&] { return secondsBetween(announced, std::chrono::steady_clock::now()) >= 3.0; }, 4s);
    const auto stopped = std::chrono::steady_clock::now();
    model.stopRecording();
    model.stop();
    drain.join();
    const std::vector<float>& truth = heard.stop();

    const auto& clips = model.project.get().tracks[1].clips;
    ASSERT_EQ(clips.size(), 1u);
    const AudioClip& take = clips[0];
    const StereoPCMBuffer audio = AudioDSPEngine::loadStereoBuffer(take.sourcePath);
    const auto inTake = onset(audio.left, 1);
    const auto inTruth = onset(truth, 2);
    ASSERT_TRUE(inTake && inTruth) << "the voice was not recorded";
    // When the microphone had the voice: parec's frames on the steady clock (the engine's), by
    // their arrivals; at parec's 2 ms latency the null sink renders next to no time ahead.
    const auto parecHeard = heard.firstFrameTime() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(*inTruth / 48000.0));
    const double expectedInTake = secondsBetween(announced, parecHeard);
    const double foundInTake = static_cast<double>(*inTake) / audio.sampleRate;
    // Where the playing track was heard at that moment.
    const double heardThen = heardAtAnnouncement + expectedInTake;
    const double placedAt = take.timelineStart + foundInTake;
    std::printf("voice fed %.4f s after the announcement, at the microphone %.4f s after it, found %.4f s into the "
                "take (%+.1f ms); heard against the track at %.4f s, placed at %.4f s (%+.1f ms); take %.3f s for "
                "%.3f s from announcement to stop\n",
                secondsBetween(announced, spoke), expectedInTake, foundInTake, 1000 * (foundInTake - expectedInTake),
                heardThen, placedAt, 1000 * (placedAt - heardThen), audio.duration(), secondsBetween(announced, stopped));
    // The take begins with the input's first frame: after the press, by the announcement.
    const double lag = secondsBetween(pressed, announced);
    EXPECT_GE(foundInTake, expectedInTake - 0.02) << "nothing after the announcement is lost";
    EXPECT_LE(foundInTake, expectedInTake + lag + 0.02) << "nothing from before the press";
    EXPECT_NEAR(placedAt, heardThen, 0.02) << "placed where it was heard against the track";
    EXPECT_GE(audio.duration(), secondsBetween(announced, stopped) - 0.05);
    EXPECT_LE(audio.duration(), secondsBetween(pressed, stopped) + 0.05);
}
