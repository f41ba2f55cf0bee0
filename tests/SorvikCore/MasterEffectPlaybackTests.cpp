// Loading, replacing or removing the master effect against a running playback.
#include "LiveAudioTestFiles.hpp"
#include "Support/TestSupport.hpp"

#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int rate = 48000;

// Halves what passes, so its presence shows in the output.
struct HalvingEffect final : LiveEffectProcessor {
    // Works in place, so the 0.5 test tone leaves with a peak of 0.25.
    void process(float* left, float* right, std::size_t frames) noexcept override {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            left[frame] *= 0.5f;
            right[frame] *= 0.5f;
        }
    }
};

// Only the code and the name vary, so codes 1 and 2 describe two different effects, which lets a
// replacement be told from the effect before it.
AUv3EffectInfo effectNamed(std::uint32_t code, const char* name) {
    return AUv3EffectInfo{AUv3EffectInfo::identifier(1635083896, code, 1), name, "Tests", "1", 1635083896, code, 1,
                          false};
}

// Member order matters: the manual executor becomes the shared one before the engine is
// constructed, and the engine is built on a device that already exists.
struct PlaybackRig {
    std::shared_ptr<ManualAudioClock> clock = std::make_shared<ManualAudioClock>();
    std::shared_ptr<NullAudioDevice> device = NullAudioDevice::manual({{rate, 2}, {rate, 1}, 256}, clock);
    std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();
    std::shared_ptr<ZarnMainExecutor> previous = ZarnMainExecutor::setShared(executor);
    SorvikAudioEngine engine{device};
    SorvikProject project = toneProject();

    PlaybackRig() {
        // Ignores which effect is asked for: each load gets a new HalvingEffect, so the output
        // shows whether an effect is present, and activeAUv3Info shows which.
        engine.setEffectFactory([](const AUv3EffectInfo&, double, std::size_t) { return std::make_shared<HalvingEffect>(); });
    }
    // A steady tone at 0.5 for 10 s, far longer than any case plays.
    static SorvikProject toneProject() {
        const auto path = sorvik::test::makeTemporaryDirectory("effect-playback") / "tone.wav";
        std::vector<float> samples(static_cast<std::size_t>(10 * rate) * 2);
        for (std::size_t index = 0; index < samples.size(); ++index) {
            // Samples are interleaved, so index / 2 is the frame and both channels get the same
            // value.
            samples[index] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 220 * static_cast<double>(index / 2) / rate));
        }
        sorvik::test::writeFloatWAV(path, samples, 2, rate);
        const auto now = std::chrono::system_clock::now();
        const AudioTrack track(ZarnUUID::random(), "track", 1, 0, false, false, false, SorvikTrackColor::coral,
                               {AudioClip(ZarnUUID::random(), "tone", path.string(), 0, 10, std::nullopt, 0, 0, 0, 0, 1, 0)});
        return SorvikProject(ZarnUUID::random(), "p", rate, {track}, {}, MasteringChainSettings::bypass(),
                             SilenceDetectionConfig(-45, 0.6, 0.12, 0.25), now, now);
    }
    ~PlaybackRig() {
        // The engine is torn down while the rig's executor is still the shared one; only then is
        // the previous executor put back for later tests.
        engine.tearDown();
        ZarnMainExecutor::setShared(previous);
    }

    // Starts the load and returns once its completion ran; the completion may run at once.
    void load(const std::optional<AUv3EffectInfo>& info) {
        bool done = false;
        engine.loadMasterAUv3Effect(info, [&](std::exception_ptr failure) {
            EXPECT_FALSE(failure);
            done = true;
        });
        // Taken before the executor is pumped, so these two values show what the call itself did,
        // not what its completion did later.
        wasPlayingRightAfterTheCall = engine.isPlaying();
        metersRightAfterTheCall = engine.currentMeters();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Pumps the executor until the completion has run, for at most 10 s, so that a lost
        // completion fails the test instead of hanging it.
        while (!done && std::chrono::steady_clock::now() < deadline) {
            executor->runPending();
            std::this_thread::sleep_for(1ms);
        }
        // A fatal failure leaves only this function, not the test that called it.
        ASSERT_TRUE(done);
    }
    bool wasPlayingRightAfterTheCall = false;
    AudioMeterSnapshot metersRightAfterTheCall;

    // The loudest sample of what the device plays over `seconds`.
    float peakOver(double seconds) {
        std::vector<float> output;
        auto frames = static_cast<std::size_t>(seconds * rate);
        while (frames > 0) {
            // Renders at most 4800 frames at a time and waits for buffered audio before each step,
            // so 0.2 s is two steps. The wait has to succeed with playback stopped too, since the
            // tests also listen for silence.
            const std::size_t step = std::min<std::size_t>(frames, 4800);
            EXPECT_TRUE(engine.waitForBufferedAudio(5s));
            device->render(step, &output);
            frames -= step;
        }
        float peak = 0;
        for (const float sample : output) peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

} // namespace

TEST(MasterEffectPlayback, EveryLoadEndsARunningPlaybackAndNothingResumesIt) {
    const struct Case {
        const char* name;
        std::optional<AUv3EffectInfo> before; // hosted before playing
        std::optional<AUv3EffectInfo> loaded;
        // The tone peaks at 0.5, or at 0.25 through the effect.
        float peakWhenPlayedAgain;
    } cases[] = {
        {"load", std::nullopt, effectNamed(1, "Half"), 0.25f},
        {"replace", effectNamed(1, "Half"), effectNamed(2, "Other half"), 0.25f},
        {"remove", effectNamed(1, "Half"), std::nullopt, 0.5f},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        PlaybackRig rig;
        if (item.before) rig.load(item.before);
        rig.engine.play(rig.project, 0);
        const float playing = rig.peakOver(0.2);
        // Low enough for both starting states: 0.5 without an effect and 0.25 with one.
        ASSERT_GT(playing, 0.2f);
        // The meters must show something now, or finding them silent after the load would prove
        // nothing.
        ASSERT_NE(rig.engine.currentMeters(), AudioMeterSnapshot::silent());

        rig.load(item.loaded);
        EXPECT_FALSE(rig.wasPlayingRightAfterTheCall) << "playback ends when the load starts";
        EXPECT_EQ(rig.metersRightAfterTheCall, AudioMeterSnapshot::silent());
        EXPECT_EQ(rig.engine.activeAUv3Info(), item.loaded);
        EXPECT_FALSE(rig.engine.isPlaying()) << "nothing resumes once the load is done";
        // Exactly zero: no remainder of the old playback may still come out.
        EXPECT_EQ(rig.peakOver(0.5), 0.0f);
        // Being stopped by a load must not look like having played to the end.
        EXPECT_FALSE(rig.engine.hasReachedPlaybackEnd());

        // The caller plays again, through the chain the load left.
        rig.engine.play(rig.project, 2);
        EXPECT_TRUE(rig.engine.isPlaying());
        rig.peakOver(0.05); // past the start lead
        // A tolerance of 0.01 keeps 0.25 and 0.5 well apart, so this proves that the effect is in
        // the chain, or gone from it.
        EXPECT_NEAR(rig.peakOver(0.2), item.peakWhenPlayedAgain, 0.01);
    }
}

TEST(MasterEffectPlayback, ALoadWhileStoppedOnlyChangesTheEffect) {
    PlaybackRig rig;
    rig.load(effectNamed(1, "Half"));
    // Loading nothing removes the effect, and its completion has to arrive without any playback
    // running.
    rig.load(std::nullopt);
    EXPECT_FALSE(rig.engine.isPlaying());
    EXPECT_EQ(rig.engine.activeAUv3Info(), std::nullopt);
    EXPECT_FALSE(rig.device->isOutputRunning()) << "a load opens no output";
    EXPECT_EQ(rig.peakOver(0.2), 0.0f);
}
