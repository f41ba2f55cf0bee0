/*
 * Replaces the program's global operator new with one that counts, then checks that rendering and
 * capturing reach it zero times. The test thread plays the audio thread: it raises a flag around
 * the device calls and lowers it for everything else, such as play, updateTrackMix and updateLoop,
 * which may allocate. Playback, metering, EQ, limiter, recording, a seek, a mute and a loop wrap
 * all happen within one run, so a single counter covers them. The shared executor is swapped for a
 * manual one and must be put back at the end.
 */
#include "LiveAudioTestFiles.hpp"
#include "Support/TestSupport.hpp"

#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

// The replacements below pair malloc with free, which GCC cannot see through at inlined sites.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts allocations made while the current thread stands in for the audio thread.
namespace {
// Thread-local, so other threads that allocate while the flag is up on the test thread are not
// counted.
thread_local bool isAudioThread = false;
std::atomic<int> audioThreadAllocations{0};
} // namespace

// Applies to the whole test program, and the default array form forwards here too. Direct malloc
// calls are not seen. A request for 0 bytes asks malloc for 1, since malloc(0) may return null
// while operator new must not.
void* operator new(std::size_t size) {
    if (isAudioThread) {
        audioThreadAllocations.fetch_add(1);
    }
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

using namespace std::chrono_literals;

TEST(AudioThreadAllocation, RenderingMeteringEffectsAndCaptureAllocateNothing) {
    // The counter sees allocations at all.
    isAudioThread = true;
    auto probe = std::make_unique<int>(1);
    isAudioThread = false;
    // The exchange also sets the counter back to 0, so the probe does not spoil the final check.
    ASSERT_EQ(audioThreadAllocations.exchange(0), 1);

    const auto folder = sorvik::test::makeTemporaryDirectory("alloc");
    const std::string path = (folder / "tone.wav").string();
    sorvik::test::writeFloatWAV(path, sorvik::test::testSignal(48000 * 4, 2, 11), 2, 48000);

    auto executor = std::make_shared<ZarnManualExecutor>();
    const auto previous = ZarnMainExecutor::setShared(executor);
    auto device = std::shared_ptr<NullAudioDevice>(
        NullAudioDevice::manual({{48000, 2}, {48000, 2}, 480}, std::make_shared<ManualAudioClock>()));
    SorvikAudioEngine engine(device);

    const auto effects = AUv3PluginScanner::scanInstalledEffects();
    const auto delay = std::find_if(effects.begin(), effects.end(), [](const auto& info) { return info.name == "MDA Delay"; });
    // The effect is optional: without it the test goes on with EQ and limiter alone. The manual
    // executor runs nothing by itself, so the wait has to pump it, for up to 5000 rounds of at
    // least 1 ms.
    if (delay != effects.end()) {
        bool loaded = false;
        engine.loadMasterAUv3Effect(*delay, [&](std::exception_ptr) { loaded = true; });
        for (int attempt = 0; attempt < 5000 && !loaded; ++attempt) {
            executor->runPending();
            std::this_thread::sleep_for(1ms);
        }
    }
    MasteringChainSettings mastering = MasteringChainSettings::bypass();
    mastering.eqEnabled = true;
    mastering.limiterEnabled = true;
    mastering.eqBands = SorvikEQBand::flatBands();
    mastering.eqBands[2] = SorvikEQBand(2, 125, 6, 1.0);
    const auto now = std::chrono::system_clock::now();
    std::vector<AudioTrack> tracks;
    for (int index = 0; index < 2; ++index) {
        tracks.emplace_back(ZarnUUID::random(), "track", 0.8, index ? 0.5 : -0.5, false, false, false,
                            SorvikTrackColor::coral,
                            std::vector<AudioClip>{AudioClip(ZarnUUID::random(), "clip", path, 0.1 * index, 3, std::nullopt,
                                                             0.5 * index, -2, 0, 0, 1, 0)});
    }
    // Captures tracks by reference, so the mute set at step 20 is part of the projects built after
    // it.
    const auto projectNow = [&] {
        return SorvikProject(ZarnUUID::random(), "p", 48000, tracks, {}, mastering,
                             SilenceDetectionConfig(-45, 0.6, 0.12, 0.25), now, now);
    };
    engine.play(projectNow(), 0);
    engine.startMicrophoneRecording(folder / "take.wav");

    // A seek hands over from the playback before it, and the loop wraps into its next pass
    // at about step 35.
    for (int step = 0; step < 45; ++step) {
        // Waits with the flag down, so that the render below has audio to take and waiting itself
        // is not counted.
        ASSERT_TRUE(engine.waitForBufferedAudio(5s));
        isAudioThread = true;
        device->render(4800);
        device->capture(4800);
        isAudioThread = false;
        if (step == 10) {
            engine.play(projectNow(), 1.0);
        }
        if (step == 20) {
            tracks[0].isMuted = true;
            engine.updateTrackMix(projectNow());
        }
        engine.updateLoop(projectNow(), true);
    }
    // One step is 4800 / 48000 = 0.1 s. After the seek to 1.0 s, the 34 steps left would reach 4.4
    // s without a loop. The later clip ends at 0.5 + 3 = 3.5 s, so about 25 steps use up the pass
    // and the remaining 9 end near 0.9 s.
    EXPECT_LT(engine.currentPlaybackTime(), 1.5) << "the loop wrapped";
    EXPECT_EQ(audioThreadAllocations.load(), 0);
    EXPECT_TRUE(engine.stopMicrophoneRecording());
    engine.tearDown();
    ZarnMainExecutor::setShared(previous);
}
