// Playback through a real sound server: run by tests/SorvikCore/run-with-sound-server.sh,
// which starts a private PulseAudio with a null sink; skipped without it.
#include "LiveAudioTestFiles.hpp"
#include "Support/SoundServerMonitor.hpp"
#include "Support/TestSupport.hpp"

#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

using namespace std::chrono_literals;

TEST(SoundServerPlayback, TheServerReceivesTheWholeFixtureAndTheMetersFollowIt) {
    if (!sorvik::test::SoundServerMonitor::isAvailable()) {
        GTEST_SKIP() << "needs the private sound server of run-with-sound-server.sh";
    }
    // A quarter second of silence, one second of tone at half scale, a quarter second of silence.
    constexpr int rate = 48000;
    std::vector<float> fixture(static_cast<std::size_t>(1.5 * rate) * 2, 0.0f);
    for (std::size_t frame = rate / 4; frame < rate / 4 + rate; ++frame) {
        const auto value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * frame / rate));
        fixture[frame * 2] = value;
        fixture[frame * 2 + 1] = value;
    }
    const auto folder = sorvik::test::makeTemporaryDirectory("sound-server");
    const std::string path = (folder / "fixture.wav").string();
    sorvik::test::writeFloatWAV(path, fixture, 2, rate);

    sorvik::test::SoundServerMonitor monitor;
    const auto now = std::chrono::system_clock::now();
    AudioTrack track(ZarnUUID::random(), "voice", 1, 0, false, false, false, SorvikTrackColor::coral,
                     {AudioClip(ZarnUUID::random(), "fixture", path, 0, 1.5, 1.5, 0, 0, 0, 0, 1, 0)});
    const SorvikProject project(ZarnUUID::random(), "server", rate, {track}, {}, MasteringChainSettings::bypass(),
                                SilenceDetectionConfig(-45, 0.6, 0.12, 0.25), now, now);
    SorvikAudioEngine engine;
    engine.play(project, 0);
    ASSERT_TRUE(engine.isPlaying());
    double loudestWhileTheToneIsHeard = -200;
    double quietestWhileTheToneIsHeard = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!engine.hasReachedPlaybackEnd() && std::chrono::steady_clock::now() < deadline) {
        const double position = engine.currentPlaybackTime();
        const AudioMeterSnapshot meters = engine.currentMeters();
        if (position > 0.35 && position < 1.15) {
            loudestWhileTheToneIsHeard = std::max(loudestWhileTheToneIsHeard, meters.leftPeakDB);
            quietestWhileTheToneIsHeard = std::min(quietestWhileTheToneIsHeard, meters.leftPeakDB);
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(engine.hasReachedPlaybackEnd());
    engine.stopPlayback();
    engine.tearDown();
    std::this_thread::sleep_for(500ms);
    const std::vector<float>& received = monitor.stop();

    // The engine's meters saw the tone at its level for as long as the playhead was in it.
    EXPECT_NEAR(loudestWhileTheToneIsHeard, 20 * std::log10(0.5), 0.5);
    EXPECT_GT(quietestWhileTheToneIsHeard, 20 * std::log10(0.5) - 1.5);
    // The server received the whole tone: one second of it, at its level.
    std::size_t sounding = 0;
    float peak = 0;
    for (std::size_t frame = 0; frame < received.size() / 2; ++frame) {
        sounding += std::fabs(received[frame * 2]) > 0.01f ? 1 : 0;
        peak = std::max(peak, std::fabs(received[frame * 2]));
    }
    EXPECT_NEAR(static_cast<double>(sounding) / rate, 0.98, 0.02);
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}
