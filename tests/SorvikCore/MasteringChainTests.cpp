/*
 * Checks audio processing by feeding it generated tones, speech-like signals and hand-made sample
 * lists whose correct result is known in advance. Results are compared in three ways: as a level
 * change in dB with a tolerance, as exact sample equality where a stage must do nothing or must
 * match another call, and as checksums that pin whole outputs. The mastering stages are first
 * tested one at a time, then as a chain whose output must equal the same stages called by hand in
 * order. Later tests cover waveform bins, whole and streamed, and the mid/side split.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"
#include "SorvikCore/Engine/DSP/WaveformPyramidBuilder.hpp"
#include "SorvikCore/Support/AudioTestSignals.hpp"
#include "Support/TestSupport.hpp"

using audio_test::sine;

namespace {

// Both channels get the same samples, so a test may look at the left one and let it stand for the
// right.
StereoPCMBuffer stereo(const std::vector<float>& samples, double rate) { return StereoPCMBuffer(samples, rate); }

// Mean power of the samples in [from, to), in dB relative to 1.0. The sum is kept in double so
// that long signals don't lose small squares. The range must not be empty, since 0 / 0 gives NaN,
// and pure silence gives minus infinity.
double rmsDB(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return 10 * std::log10(sum / (to - from));
}

// Level change in dB of a steady tone, measured over the second half.
double gainDB(const std::vector<float>& input, const std::vector<float>& output) {
    // Skipping the first half leaves out the start-up of filters and envelopes. The output is
    // indexed with the input's length, so it must be at least as long as the input.
    const std::size_t half = input.size() / 2;
    return rmsDB(output, half, input.size()) - rmsDB(input, half, input.size());
}

// Largest absolute sample over both channels, as a linear value; callers compare it with a ceiling
// converted by 10^(dB / 20). An empty buffer gives 0.
double peak(const StereoPCMBuffer& buffer) {
    float largest = 0;
    // The channels are visited by pointer, so neither vector is copied.
    for (const auto* channel : {&buffer.left, &buffer.right})
        for (const float sample : *channel) largest = std::max(largest, std::fabs(sample));
    return largest;
}

// Baseline for tests that switch on single stages. The presence boost has no switch of its own
// here: a nonzero dB value is enough to make it act, so it has to be zeroed besides taking the
// bypass settings.
MasteringChainSettings everythingOff() {
    MasteringChainSettings settings = MasteringChainSettings::bypass();
    settings.presenceBoostDB = 0;
    return settings;
}

// The rumble goes into the left channel alone, and the right one carries a different speech
// signal. A stage that mixed up the channels or reused one for the other would therefore show in
// the comparisons.
StereoPCMBuffer voiceWithRumble(double rate) {
    const auto voice = audio_test::speechLike(4, rate, 21);
    auto rumble = sine(30, 0.2, 4, rate);
    // Voice and rumble are built with the same duration and rate, which keeps the index valid in
    // both.
    for (std::size_t i = 0; i < rumble.size(); ++i) rumble[i] += voice[i];
    return StereoPCMBuffer(rumble, audio_test::speechLike(4, rate, 22), rate);
}

} // namespace

TEST(MasteringChain, HighPassAttenuatesBelowItsCutoff) {
    // The expected values follow a second-order Butterworth slope, -10·log10(1 + (cutoff /
    // tone)^4). For 50 Hz under a 200 Hz cutoff the ratio is 4, so 1 + 256 gives about -24.1 dB;
    // for 100 Hz over 80 Hz it is 1 + 0.41, about -1.49 dB. At the cutoff itself the loss is 3.01
    // dB.
    const struct {
        double toneHz;
        double cutoffHz;
        double expectedDB;
    } cases[] = {{50, 200, -24.08}, {200, 200, -3.01}, {2000, 200, 0.0}, {100, 80, -1.49}};
    for (const auto& example : cases) {
        const auto tone = sine(example.toneHz, 0.5, 2, 48000);
        const StereoPCMBuffer filtered = AudioDSPEngine::applyHighPassFilter(stereo(tone, 48000), example.cutoffHz);
        EXPECT_NEAR(gainDB(tone, filtered.left), example.expectedDB, 0.05) << example.toneHz << " Hz";
        // Identical channels must stay identical, which would fail if filter state leaked from one
        // channel into the other.
        EXPECT_EQ(filtered.left, filtered.right);
    }
    // 22 kHz is not below 0.49 × 44.1 kHz: nothing to do.
    const auto tone = sine(440, 0.5, 0.1, 44100);
    // The limit is 21609 Hz here. The comparison is exact, so the stage has to hand the samples
    // back rather than run a filter that changes almost nothing.
    EXPECT_EQ(AudioDSPEngine::applyHighPassFilter(stereo(tone, 44100), 22000).left, tone);
}

TEST(MasteringChain, GateOpensOnABurstHoldsAndClosesToItsFloor) {
    const double rate = 48000;
    // The timeline is 1 s quiet, 0.5 s burst from 1.0 to 1.5 s, then 2 s quiet, 3.5 s in all. The
    // measuring windows below are placed on these times and must move if the lengths change.
    const auto quiet = sine(300, 0.001, 1.0, rate);  // -66 dBFS: below the gate
    const auto burst = sine(300, 0.3, 0.5, rate);    // -13 dBFS
    const auto input = audio_test::concatenated(audio_test::concatenated(quiet, burst),
                                                audio_test::concatenated(quiet, quiet));
    const std::vector<float> silentRight(input.size(), 0.0f);
    const StereoPCMBuffer gated =
        AudioDSPEngine::applyNoiseGate(StereoPCMBuffer(input, silentRight, rate), -40, -36);
    // Converts a time to a sample index. The window ends are exclusive, so at(3.5) may equal the
    // length of the signal.
    const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    // Closed before the burst, open through it (past the 4 ms attack), closed again after the
    // envelope's release, the 50 ms hold and the gain's own release.
    EXPECT_NEAR(rmsDB(gated.left, at(0.7), at(1.0)) - rmsDB(input, at(0.7), at(1.0)), -36, 0.5);
    // Each check subtracts the input's level over the same window, leaving the gate's gain alone:
    // -36 dB is the floor passed in and 0 dB is fully open. This window starts 50 ms into the
    // burst to leave out the attack.
    EXPECT_NEAR(rmsDB(gated.left, at(1.05), at(1.5)) - rmsDB(input, at(1.05), at(1.5)), 0, 0.05);
    // This window starts 1.5 s after the burst, long enough for the release and hold to be over,
    // so the gain is back at the floor.
    EXPECT_NEAR(rmsDB(gated.left, at(3.0), at(3.5)) - rmsDB(input, at(3.0), at(3.5)), -36, 0.5);
    // Still open just after the burst while the envelope falls and the hold runs.
    EXPECT_GT(rmsDB(gated.left, at(1.5), at(1.55)) - rmsDB(input, at(1.5), at(1.55)), -1);
    // The gain is applied by multiplication, so a silent channel stays exactly zero even while the
    // other one opens the gate.
    EXPECT_EQ(gated.right, silentRight);
}

TEST(MasteringChain, EqualiserBandsActAtTheirFrequencies) {
    // The bands are given as id, centre frequency, gain in dB and Q. They lie far enough apart
    // that each centre shows its own gain within 0.15 dB, although all three run in series.
    const std::vector<SorvikEQBand> three = {SorvikEQBand(0, 100, 4, 1.2), SorvikEQBand(1, 1000, -6, 1.4),
                                             SorvikEQBand(2, 8000, 3, 1.0)};
    // The first three tones sit on the band centres. The 20 Hz tone lies outside the bands and
    // sees little more than the skirt of the 100 Hz boost, hence about 0.1 dB.
    const struct {
        double toneHz;
        double expectedDB;
    } cases[] = {{100, 4.0}, {1000, -6.0}, {8000, 3.0}, {20, 0.1}};
    for (const auto& example : cases) {
        const auto tone = sine(example.toneHz, 0.25, 2, 48000);
        EXPECT_NEAR(gainDB(tone, AudioDSPEngine::applyParametricEQ(stereo(tone, 48000), three).left),
                    example.expectedDB, 0.15)
            << example.toneHz << " Hz";
    }
    const auto tone = sine(440, 0.5, 0.1, 22050);
    // 16 kHz is beyond 0.49 × 22.05 kHz and gains under 0.05 dB are inactive.
    const std::vector<SorvikEQBand> inactive = {SorvikEQBand(0, 16000, 6, 1), SorvikEQBand(1, 440, 0.04, 1)};
    // The limit is 10804.5 Hz at this rate, so the first band is dropped for its frequency and the
    // second for its gain. With no band left the samples must come back bit for bit.
    EXPECT_EQ(AudioDSPEngine::applyParametricEQ(stereo(tone, 22050), inactive).left, tone);
    // The flat band set must be a true no-op as well, not a run of filters with unity gain that
    // could add rounding.
    EXPECT_EQ(AudioDSPEngine::applyParametricEQ(stereo(tone, 22050), SorvikEQBand::flatBands()).left, tone);
}

TEST(MasteringChain, PresenceBoostsAndDeEsserDucksSibilance) {
    const double rate = 48000;
    // One tone for each region: 3200 Hz is the centre of the presence boost, 6800 Hz is where the
    // de-esser listens, and 300 Hz is a voice tone well below both.
    const auto presenceTone = sine(3200, 0.1, 1, rate);
    const auto sibilance = sine(6800, 0.5, 1, rate);
    const auto voice = sine(300, 0.5, 1, rate);
    const struct {
        std::string name;
        std::vector<float> tone;
        // A presenceDB of 0 leaves the presence section out, so the last three cases show the
        // de-esser by itself. The tolerance is per case: ducking depends on an envelope and gets
        // 1.5 dB, while a skipped stage gets next to nothing.
        double amount, presenceDB, expectedDB, tolerance;
    } cases[] = {
        {"presence alone at 3200 Hz", presenceTone, 0, 2, 2.0, 0.05},
        {"sibilance ducked by the full amount", sibilance, 1, 0, -10.0, 1.5},
        {"voice untouched by the de-esser", voice, 1, 0, 0.0, 0.1},
        {"an amount of 0.01 is too small to act", sibilance, 0.01, 0, 0.0, 1e-6},
    };
    for (const auto& example : cases) {
        const StereoPCMBuffer processed =
            AudioDSPEngine::applyDeEsserAndPresence(stereo(example.tone, rate), example.amount, example.presenceDB);
        EXPECT_NEAR(gainDB(example.tone, processed.left), example.expectedDB, example.tolerance) << example.name;
    }
    // With the 0.01 amount only the presence section acts.
    EXPECT_EQ(AudioDSPEngine::applyDeEsserAndPresence(stereo(sibilance, rate), 0.01, 3).left,
              AudioDSPEngine::applyDeEsserAndPresence(stereo(sibilance, rate), 0, 3).left);
}

TEST(MasteringChain, DeEsserIsSkippedWhereItsDetectorCannotBeDesigned) {
    // At 8 kHz the 6800 Hz band-pass does not exist; keyed on the whole signal the de-esser
    // would duck a plain voice.
    const auto voice = sine(300, 0.5, 1, 8000);
    // The limit at this rate is 3920 Hz and half the sample rate is 4000 Hz, both below 6800 Hz.
    // Even with the full amount the result must therefore equal the input exactly.
    EXPECT_EQ(AudioDSPEngine::applyDeEsserAndPresence(stereo(voice, 8000), 1, 0).left, voice);
    // The presence section keeps its own rule (3200 Hz is below 0.49 × 8000 Hz).
    EXPECT_EQ(AudioDSPEngine::applyDeEsserAndPresence(stereo(voice, 8000), 1, 4).left,
              AudioDSPEngine::applyDeEsserAndPresence(stereo(voice, 8000), 0, 4).left);
    // Guards the comparison above: without it, two calls that both did nothing would also be
    // equal.
    EXPECT_NE(AudioDSPEngine::applyDeEsserAndPresence(stereo(voice, 8000), 0, 4).left, voice);
    // At 16 kHz the limit is 7840 Hz, so the 6800 Hz detector can be designed and both sections
    // are in play.
    const auto presenceTone = sine(3200, 0.1, 1, 16000);
    // The full 3 dB must arrive although the de-esser amount is 1: a tone at 3200 Hz must not be
    // taken for sibilance and ducked.
    EXPECT_NEAR(gainDB(presenceTone, AudioDSPEngine::applyDeEsserAndPresence(stereo(presenceTone, 16000), 1, 3).left),
                3.0, 0.05);
}

TEST(MasteringChain, CompressorFollowsItsStaticCurve) {
    // A constant level settles the envelope on it; the output level is then the static curve.
    const double threshold = -20;
    // The slope is 1 - 1/ratio: at a ratio of 4 each dB over the threshold is reduced by 0.75 dB.
    const double ratio = 4; // slope 0.75
    const struct {
        double levelDB;
        double expectedReductionDB;
    } cases[] = {{-30, 0}, {-23, 0}, {-21, -0.75 * 4 / 12}, {-20, -0.75 * 9 / 12}, {-17, -0.75 * 3}, {-8, -0.75 * 12}};
    for (const auto& example : cases) {
        const float level = static_cast<float>(std::pow(10.0, example.levelDB / 20));
        // One second of a constant value has no ripple for the envelope to follow, which is why a
        // tolerance of 1e-4 dB is possible.
        const std::vector<float> constant(48000, level);
        const StereoPCMBuffer compressed =
            AudioDSPEngine::applyCompressor(stereo(constant, 48000), threshold, ratio, 0.01, 0.12);
        // The last sample is read because by then the gain has settled; earlier ones still show
        // the attack.
        EXPECT_NEAR(20 * std::log10(compressed.left.back() / level), example.expectedReductionDB, 1e-4)
            << example.levelDB << " dB";
    }
    const auto tone = sine(440, 0.9, 0.5, 48000);
    // Pins the ratio at which the stage starts to act: 1.01 returns the input untouched, 1.02
    // already changes a tone far above the threshold.
    EXPECT_EQ(AudioDSPEngine::applyCompressor(stereo(tone, 48000), -30, 1.01, 0.01, 0.12).left, tone);
    EXPECT_NE(AudioDSPEngine::applyCompressor(stereo(tone, 48000), -30, 1.02, 0.01, 0.12).left, tone);
}

TEST(MasteringChain, NormalisationReachesTheTargetFromSeveralLevelsUnderTheCeiling) {
    const double rate = 48000;
    const auto speech = audio_test::speechLike(20, rate, 31);
    // The loudness is measured once, and the speech is then shifted by a dB difference. One dB of
    // gain moves the integrated loudness by one LU, so speech at -25 LUFS wanted at -40 would be
    // scaled by -15 dB.
    const double speechLUFS = AudioDSPEngine::measureIntegratedLoudness(stereo(speech, rate));
    for (const double startLUFS : {-40.0, -30.0, -20.0, -12.0}) {
        const StereoPCMBuffer input = stereo(audio_test::scaled(speech, startLUFS - speechLUFS), rate);
        // The pairs cover both directions: from -40 to -16 LUFS needs 24 dB of gain, from -12 to
        // -23 needs 11 dB of cut.
        for (const double target : {-16.0, -23.0}) {
            const StereoPCMBuffer normalized = AudioDSPEngine::normalizeToLUFS(input, target, -1);
            EXPECT_NEAR(AudioDSPEngine::measureIntegratedLoudness(normalized), target, 0.15)
                << startLUFS << " to " << target;
            // A ceiling of -1 dB is about 0.891. There is no tolerance here: the loudness may miss
            // by 0.15 LU, but the peak may not pass the ceiling.
            EXPECT_LE(peak(normalized), std::pow(10.0, -1 / 20.0)) << startLUFS << " to " << target;
        }
    }
    // Silence has nothing to normalise; the limiter-less ceiling is -0.3 dB.
    const std::vector<float> silence(48000, 0.0f);
    // Silence has no usable loudness, and a gain computed from it would be meaningless, so the
    // zeros must come back as zeros.
    EXPECT_EQ(AudioDSPEngine::normalizeToLUFS(stereo(silence, rate), -16, -1).left, silence);
    MasteringChainSettings settings = everythingOff();
    settings.normalizeEnabled = true;
    // A loud target asks for a lot of gain, so that the peaks press towards the ceiling of about
    // 0.966 that holds with the limiter off.
    settings.targetLUFS = -8;
    settings.limiterEnabled = false;
    EXPECT_LE(peak(AudioDSPEngine::applyMasteringChain(stereo(speech, rate), settings)), std::pow(10.0, -0.3 / 20));
}

TEST(MasteringChain, NormalisationHoldsTheCeilingNearTheTargetToo) {
    const double rate = 48000;
    // Speech with clicks far above it: at any level near the target they cross the ceiling.
    auto speech = audio_test::speechLike(6, rate, 51);
    // The clicks are two samples long, the first at 0.5 s and then one each second, six in the six
    // seconds. The last starts half a second before the end, which keeps i + 1 inside the vector.
    for (std::size_t i = 24000; i < speech.size(); i += 48000) speech[i] = speech[i + 1] = 1.0f;
    // Measured after the clicks are in, since they are part of the audio whose level is set below.
    const double speechLUFS = AudioDSPEngine::measureIntegratedLoudness(stereo(speech, rate));
    MasteringChainSettings chain = everythingOff();
    chain.normalizeEnabled = chain.limiterEnabled = true;
    chain.targetLUFS = -16;
    chain.limiterCeilingDB = -1;
    MasteringChainSettings withoutLimiter = chain;
    withoutLimiter.limiterEnabled = false;
    const struct {
        double fromTarget; // LU from the target
        // Points at one of the two settings objects above, which must outlive the table and stay
        // unchanged while the loop runs.
        const MasteringChainSettings* settings;
        // A nonzero value pins the output bit for bit, so a change to the generated speech, the
        // gain or the soft clip's arithmetic alters it. Zero marks a case so close to the target
        // that no gain is needed; the loop then checks the peaks instead of a checksum.
        std::uint64_t before; // the output's checksum before the ceiling held near the target; 0: near
    } cases[] = {
        {-6.0, &chain, 0x90bc992cffeeaa35}, {-1.0, &chain, 0x180f55a96cc14709}, {-0.1, &chain, 0},
        {0.0, &chain, 0},                   {0.12, &chain, 0},                  {2.5, &chain, 0x1aa0a247917907dd},
        {0.0, &withoutLimiter, 0},          {-3.0, &withoutLimiter, 0xa9e6a35907efa90d},
    };
    for (const auto& example : cases) {
        // With the limiter switched off, normalisation still keeps to its own ceiling of -0.3 dB.
        const double ceilingDB = example.settings->limiterEnabled ? -1.0 : -0.3;
        // Places the input at the target plus the offset: -6 with a target of -16 gives audio at
        // -22 LUFS.
        const StereoPCMBuffer input =
            stereo(audio_test::scaled(speech, example.settings->targetLUFS + example.fromTarget - speechLUFS), rate);
        const StereoPCMBuffer mastered = AudioDSPEngine::applyMasteringChain(input, *example.settings);
        const std::string name = std::to_string(example.fromTarget) + " LU, ceiling " + std::to_string(ceilingDB);
        // With nothing else enabled, the chain must be the same as one direct call to the
        // normaliser, down to the last bit.
        EXPECT_EQ(audio_test::checksum(AudioDSPEngine::normalizeToLUFS(input, example.settings->targetLUFS, ceilingDB)),
                  audio_test::checksum(mastered)) << name;
        if (example.before != 0) {
            EXPECT_EQ(audio_test::checksum(mastered), example.before) << name << ": a gain pass ran, so nothing changed";
        } else {
            // Makes sure the case tests something: the clicks do cross the ceiling on the way in,
            // so a pass that left the audio alone would fail the next check.
            EXPECT_GT(peak(input), std::pow(10.0, ceilingDB / 20)) << name;
            EXPECT_LE(peak(mastered), std::pow(10.0, ceilingDB / 20)) << name;
        }
    }
}

TEST(MasteringChain, AudioAtItsTargetAndWithinTheCeilingLeavesTheChainAsItCame) {
    const double rate = 48000;
    const auto speech = audio_test::speechLike(6, rate, 52);
    const double speechLUFS = AudioDSPEngine::measureIntegratedLoudness(stereo(speech, rate));
    // After scaling, the loudness is measured again, and the cases use that value instead of a
    // nominal -20 to keep their offsets exact.
    const StereoPCMBuffer atLevel = stereo(audio_test::scaled(speech, -20 - speechLUFS), rate);
    const double loudness = AudioDSPEngine::measureIntegratedLoudness(atLevel);
    // The loudest sample sits above the soft clip's knee (0.85 of the ceiling), under the ceiling.
    const double peakDB = 20 * std::log10(peak(atLevel));
    // With the ceiling 0.5 dB above the peak, the loudest sample is at 10^(-0.5 / 20), about 0.944
    // of the ceiling: inside the range that the soft clip bends, but not over the limit.
    const double ceilingDB = peakDB + 0.5;
    // The soft clip lowers ceilings above -0.05 dB to that value. Past this point the ceiling used
    // by the clip would no longer be the one the cases assume, so the test stops.
    ASSERT_LT(ceilingDB, -0.05);
    // Shows that unchanged output means the clip was not run: had it been, these samples would
    // differ.
    ASSERT_NE(AudioDSPEngine::applySoftClipLimiter(atLevel, ceilingDB).left, atLevel.left) << "the knee would act";
    // A sample exactly at the ceiling is within it.
    StereoPCMBuffer atCeiling = atLevel;
    // The value is rounded to float in the same way a stored sample is, so this tests the boundary
    // of "over the ceiling" itself.
    atCeiling.left[4800] = static_cast<float>(std::pow(10.0, ceilingDB / 20));
    // Silence but for one click above the knee of a low ceiling: too quiet to normalise.
    StereoPCMBuffer silentWithAClick = stereo(std::vector<float>(48000, 0.0f), rate);
    // The ceiling for this case is -40 dB, or 0.01, and its knee starts at 0.0085. The click at
    // 0.0095 lies between them.
    silentWithAClick.left[100] = static_cast<float>(0.95 * std::pow(10.0, -40.0 / 20));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        // A reference to one of the buffers above, so the table holds no copies; those buffers
        // must outlive the loop.
        const StereoPCMBuffer& input;
        double targetLUFS;
        double ceilingDB;
    } cases[] = {
        {"at the target", atLevel, loudness, ceilingDB},
        {"0.1 LU under it", atLevel, loudness + 0.1, ceilingDB},
        {"0.14 LU over it", atLevel, loudness - 0.14, ceilingDB},
        {"a sample at the ceiling", atCeiling, loudness, ceilingDB},
        {"a target that is not a number", atLevel, nan, ceilingDB},
        {"silence", silentWithAClick, -16, -40},
    };
    for (const auto& example : cases) {
        const StereoPCMBuffer normalized =
            AudioDSPEngine::normalizeToLUFS(example.input, example.targetLUFS, example.ceilingDB);
        EXPECT_EQ(normalized.left, example.input.left) << example.name;
        EXPECT_EQ(normalized.right, example.input.right) << example.name;
        MasteringChainSettings chain = everythingOff();
        // Both switches are on, so the chain has a reason to run normalisation with the given
        // ceiling and still has to return the input.
        chain.normalizeEnabled = chain.limiterEnabled = true;
        chain.limiterCeilingDB = example.ceilingDB;
        chain.targetLUFS = example.targetLUFS;
        const StereoPCMBuffer mastered = AudioDSPEngine::applyMasteringChain(example.input, chain);
        EXPECT_EQ(mastered.left, example.input.left) << example.name;
        // The temporary copy may be taken over and worked on in place. This path has to leave the
        // samples alone just as the one above, which receives a const buffer.
        const StereoPCMBuffer inPlace = AudioDSPEngine::applyMasteringChain(StereoPCMBuffer(example.input), chain);
        EXPECT_EQ(inPlace.right, example.input.right) << example.name;
    }

    // One sample a step above the ceiling: the soft clip runs once, over all of it.
    StereoPCMBuffer overCeiling = atCeiling;
    // The ceiling is below 1.0, so stepping towards 2.0 gives the next larger float, the smallest
    // possible overshoot.
    overCeiling.left[4800] = std::nextafter(overCeiling.left[4800], 2.0f);
    MasteringChainSettings chain = everythingOff();
    chain.normalizeEnabled = chain.limiterEnabled = true;
    chain.limiterCeilingDB = ceilingDB;
    chain.targetLUFS = loudness;
    const StereoPCMBuffer clipped = AudioDSPEngine::applyMasteringChain(overCeiling, chain);
    // Equality with a single call matters because a second pass would bend the samples above the
    // knee again and lower them further.
    EXPECT_EQ(clipped.left, AudioDSPEngine::applySoftClipLimiter(overCeiling, ceilingDB).left);
    // The clip's result is rounded to float and may land a hair above the ceiling computed in
    // double, hence the relative 1e-7.
    EXPECT_LE(peak(clipped), std::pow(10.0, ceilingDB / 20) * (1 + 1e-7));
}

TEST(MasteringChain, SoftClipKeepsSamplesUnderTheCeiling) {
    // The values cover zero, both signs, full scale and an input four times over it. Which of them
    // lie above the knee depends on the ceiling: at -6 dB it starts at about 0.426, so even 0.5 is
    // bent.
    const std::vector<float> samples = {0.0f, 0.5f, -0.8f, 0.9f, 1.0f, -1.0f, 4.0f};
    for (const double ceilingDB : {0.0, -1.0, -6.0}) {
        // Mirrors the clip's own cap: a requested 0 dB is treated as -0.05 dB, about 0.994, which
        // leaves peaks just short of full scale.
        const double ceiling = std::pow(10.0, std::min(ceilingDB, -0.05) / 20);
        const StereoPCMBuffer clipped = AudioDSPEngine::applySoftClipLimiter(stereo(samples, 48000), ceilingDB);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_LE(std::fabs(clipped.left[i]), ceiling * (1 + 1e-7)) << ceilingDB << " dB, sample " << i;
            // Up to 85 % of the ceiling the curve is the identity, so quiet passages must pass
            // without rounding.
            if (std::fabs(samples[i]) <= 0.85 * ceiling) {
                EXPECT_EQ(clipped.left[i], samples[i]);
            }
            // The clip works on the magnitude and must not flip the polarity; the zero sample also
            // has to stay a positive zero.
            EXPECT_EQ(std::signbit(clipped.left[i]), std::signbit(samples[i]));
        }
        // Index 4 holds 1.0 and index 6 holds 4.0. Both end close to the ceiling, and the louder
        // input must not come out lower.
        EXPECT_LE(clipped.left[4], clipped.left[6]); // monotonic
    }
}

TEST(MasteringChain, RunsEveryStageInItsOrder) {
    const StereoPCMBuffer input = voiceWithRumble(48000);
    // Each stage gets settings that make it act. Were one of them idle, its place in the order
    // could change without this test noticing.
    MasteringChainSettings settings = everythingOff();
    settings.highPassEnabled = true;
    settings.highPassHz = 80;
    settings.noiseGateEnabled = true;
    settings.noiseGateThresholdDB = -30;
    settings.eqEnabled = true;
    settings.eqBands = SorvikEQBand::flatBands();
    // One band with gain is enough to keep the equaliser from being skipped as flat.
    settings.eqBands[5].gainDB = 3;
    settings.deEsserEnabled = true;
    settings.deEsserAmount = 0.6;
    settings.presenceBoostDB = 2;
    settings.compressorEnabled = true;
    settings.compressorThresholdDB = -24;
    settings.compressorRatio = 3;
    settings.normalizeEnabled = true;
    settings.targetLUFS = -16;
    settings.limiterEnabled = true;
    settings.limiterCeilingDB = -1;

    // The same stages by hand, each fed with the result of the one before: high-pass, gate,
    // equaliser, de-esser and presence, compressor, normalisation.
    StereoPCMBuffer expected = AudioDSPEngine::applyHighPassFilter(input, 80);
    // The floor of -36 dB is not among the settings assigned above, nor are the compressor's 0.01
    // and 0.12 below. The chain has to arrive at these same numbers, or the exact comparison
    // fails.
    expected = AudioDSPEngine::applyNoiseGate(expected, -30, -36);
    expected = AudioDSPEngine::applyParametricEQ(expected, settings.eqBands);
    expected = AudioDSPEngine::applyDeEsserAndPresence(expected, 0.6, 2);
    expected = AudioDSPEngine::applyCompressor(expected, -24, 3, 0.01, 0.12);
    // This call also takes the limiter's ceiling of -1 dB. No soft clip follows it, so an extra
    // limiter pass at the end of the chain would break the equality.
    expected = AudioDSPEngine::normalizeToLUFS(expected, -16, -1);
    const StereoPCMBuffer chained = AudioDSPEngine::applyMasteringChain(input, settings);
    EXPECT_EQ(chained.left, expected.left);
    EXPECT_EQ(chained.right, expected.right);
    // A buffer handed over is mastered in place to the same result.
    const StereoPCMBuffer inPlace = AudioDSPEngine::applyMasteringChain(StereoPCMBuffer(input), settings);
    EXPECT_EQ(inPlace.left, expected.left);
    EXPECT_EQ(inPlace.right, expected.right);

    // The gate hears the voice only once the rumble is gone: the other order differs.
    StereoPCMBuffer swapped = AudioDSPEngine::applyNoiseGate(input, -30, -36);
    swapped = AudioDSPEngine::applyHighPassFilter(swapped, 80);
    EXPECT_NE(AudioDSPEngine::applyNoiseGate(AudioDSPEngine::applyHighPassFilter(input, 80), -30, -36).left,
              swapped.left);

    // Normalisation replaces the limiter stage; the limiter alone soft-clips.
    settings = everythingOff();
    settings.limiterEnabled = true;
    settings.limiterCeilingDB = -6;
    EXPECT_EQ(AudioDSPEngine::applyMasteringChain(input, settings).left,
              AudioDSPEngine::applySoftClipLimiter(input, -6).left);
}

TEST(MasteringChain, StagesWithNothingToDoAndTheCallersBufferAreLeftAlone) {
    const StereoPCMBuffer input = voiceWithRumble(44100);
    // A separate copy to compare with later; checking the input against itself could not reveal a
    // change.
    const StereoPCMBuffer before = input;
    const StereoPCMBuffer unchanged = AudioDSPEngine::applyMasteringChain(input, everythingOff());
    EXPECT_EQ(unchanged.left, input.left);
    EXPECT_EQ(unchanged.right, input.right);

    MasteringChainSettings presenceOnly = everythingOff();
    presenceOnly.presenceBoostDB = 2;
    // With an amount of 0, the combined stage runs its presence part alone, which is what the
    // chain does when the de-esser is off.
    EXPECT_EQ(AudioDSPEngine::applyMasteringChain(input, presenceOnly).left,
              AudioDSPEngine::applyDeEsserAndPresence(input, 0, 2).left);

    MasteringChainSettings all = presenceOnly;
    all.highPassEnabled = all.noiseGateEnabled = all.compressorEnabled = all.normalizeEnabled = true;
    // The result is dropped on purpose: what counts is that the caller's const buffer keeps its
    // samples while several stages run.
    AudioDSPEngine::applyMasteringChain(input, all);
    EXPECT_EQ(input.left, before.left);
    EXPECT_EQ(input.right, before.right);

    StereoPCMBuffer uneven = input;
    // The left channel is now one sample longer than the right.
    uneven.left.push_back(0.5f);
    // With no stage active the buffer is returned as it is, including the sample without a
    // partner.
    EXPECT_EQ(AudioDSPEngine::applyMasteringChain(StereoPCMBuffer(uneven), everythingOff()).left, uneven.left);
    MasteringChainSettings limiter = everythingOff();
    limiter.limiterEnabled = true;
    // Once a stage runs, the output has the length both channels share, so the extra sample is
    // dropped. The buffer is moved in and must not be read after this line.
    EXPECT_EQ(AudioDSPEngine::applyMasteringChain(std::move(uneven), limiter).left.size(), input.left.size());

    // No frames at all, with several stages switched on: averages and loudness have nothing to
    // divide by, and the result must still be an empty buffer.
    const StereoPCMBuffer empty({}, {}, 48000);
    EXPECT_EQ(AudioDSPEngine::applyMasteringChain(empty, all).frameCount(), 0u);
}

TEST(MasteringChain, NonFiniteValuesNeitherEnterNorLeaveAStage) {
    auto samples = audio_test::speechLike(1, 48000, 41);
    // In a recursive filter or an envelope, one NaN that enters the state stays there and spoils
    // the samples after it, so a stage has to deal with it on the way in.
    samples[100] = std::numeric_limits<float>::quiet_NaN();
    samples[200] = std::numeric_limits<float>::infinity();
    const StereoPCMBuffer input = stereo(samples, 48000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The stages run while this table is built; the loop only inspects their outputs. Two entries
    // also pass a NaN as a parameter, which must not reach the samples either.
    const struct {
        std::string name;
        StereoPCMBuffer output;
    } cases[] = {
        {"high-pass", AudioDSPEngine::applyHighPassFilter(input, 80)},
        {"gate", AudioDSPEngine::applyNoiseGate(input, -40, -36)},
        {"equaliser", AudioDSPEngine::applyParametricEQ(input, {SorvikEQBand::stored(0, 1000, 3, 1)})},
        {"equaliser with a NaN Q", AudioDSPEngine::applyParametricEQ(input, {SorvikEQBand::stored(0, 1000, 3, nan)})},
        {"de-esser", AudioDSPEngine::applyDeEsserAndPresence(input, 1, 2)},
        {"compressor", AudioDSPEngine::applyCompressor(input, -30, 4, 0.01, 0.12)},
        {"normalisation", AudioDSPEngine::normalizeToLUFS(input, -16, -1)},
        {"normalisation with a NaN ceiling", AudioDSPEngine::normalizeToLUFS(input, -16, nan)},
        {"soft clip", AudioDSPEngine::applySoftClipLimiter(input, -1)},
    };
    for (const auto& example : cases) {
        const auto& left = example.output.left;
        EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return std::isfinite(x); })) << example.name;
    }
    // Without a threshold the compressor has nothing to do and hands the audio back as it is.
    const StereoPCMBuffer untouched = AudioDSPEngine::applyCompressor(input, nan, 4, 0.01, 0.12);
    EXPECT_TRUE(std::isnan(untouched.left[100]));
    // Normalisation measures the audio without the bad samples, so it still acts.
    EXPECT_NEAR(AudioDSPEngine::measureIntegratedLoudness(AudioDSPEngine::normalizeToLUFS(input, -16, -1)), -16, 0.15);
}

TEST(WaveformPyramid, BinsOfTheMonoMixAtEachResolution) {
    // The mono mix is (left + right) / 2: 0.25 in the first 64 frames, except (0.5 - 1) / 2 =
    // -0.25 at frame 10, and -0.125 in the remaining 36.
    std::vector<float> left(100), right(100);
    for (int i = 0; i < 100; ++i) {
        left[i] = i < 64 ? 0.5f : -0.25f;
        right[i] = i == 10 ? -1.0f : 0.0f;
    }
    const WaveformPyramid pyramid =
        AudioDSPEngine::computeWaveformPyramid(StereoPCMBuffer(left, right, 48000), "/a.wav", {64, 256, 1024, 4096});
    ASSERT_EQ(pyramid.levels().size(), 4u);
    // 100 frames at 64 per bin make one full bin and a partial one; the coarser levels need a
    // single partial bin.
    EXPECT_EQ(pyramid.levels()[0].bins.size(), 2u);
    for (std::size_t level = 1; level < 4; ++level) EXPECT_EQ(pyramid.levels()[level].bins.size(), 1u);
    const WaveformPeakBin first = pyramid.levels()[0].bins[0];
    EXPECT_EQ(first.min, -0.25f);
    EXPECT_EQ(first.max, 0.25f);
    const WaveformPeakBin second = pyramid.levels()[0].bins[1];
    EXPECT_EQ(second.min, -0.125f);
    EXPECT_EQ(second.max, -0.125f);
    // The mean is taken over the 36 frames that exist. Dividing by the full 64 would give 0.125 ·
    // 6 / 8, about 0.094.
    EXPECT_FLOAT_EQ(second.rms, 0.125f);
    EXPECT_EQ(pyramid.totalFrames(), 100);
    EXPECT_DOUBLE_EQ(pyramid.duration(), 100 / 48000.0);
    EXPECT_EQ(pyramid.sourcePath(), "/a.wav");

    // Levels are sorted from fine to coarse whatever the order of the request, and a bin size of 0
    // is raised to 1, giving one bin for each frame.
    const WaveformPyramid reordered =
        AudioDSPEngine::computeWaveformPyramid(StereoPCMBuffer(left, right, 48000), "", {1024, 64, 0});
    ASSERT_EQ(reordered.levels().size(), 3u);
    EXPECT_EQ(reordered.levels()[0].samplesPerBin, 1);
    EXPECT_EQ(reordered.levels()[0].bins.size(), 100u);
    EXPECT_EQ(reordered.levels()[1].samplesPerBin, 64);
    EXPECT_EQ(reordered.levels()[2].samplesPerBin, 1024);

    std::vector<float> square(256);
    // Runs of eight samples at -1 and then +1. Each square is exactly 1, so the RMS must be
    // exactly 1, while the minimum and maximum keep both extremes.
    for (int i = 0; i < 256; ++i) square[i] = (i / 8) % 2 ? 1.0f : -1.0f;
    const WaveformPeakBin full =
        AudioDSPEngine::computeWaveformPyramid(StereoPCMBuffer(square, 44100), "", {256}).levels()[0].bins[0];
    EXPECT_EQ(full.min, -1.0f);
    EXPECT_EQ(full.max, 1.0f);
    EXPECT_EQ(full.rms, 1.0f);

    const WaveformPyramid empty = AudioDSPEngine::computeWaveformPyramid(StereoPCMBuffer({}, {}, 22050), "/e.wav", {64});
    // Without frames no level is created, although one was requested, but the sample rate and
    // source path are still carried over.
    EXPECT_TRUE(empty.levels().empty());
    EXPECT_EQ(empty.duration(), 0);
    EXPECT_EQ(empty.sampleRate(), 22050);
    EXPECT_EQ(empty.sourcePath(), "/e.wav");
}

TEST(WaveformPyramid, AFileBuiltAsItDecodesHasTheBinsOfItsWholeBuffer) {
    const auto folder = sorvik::test::makeTemporaryDirectory("streamed-pyramid");
    const auto path = folder / "voice.wav";
    // More than one decoded block, ending inside a bin of every level.
    audio_test::writeWAV(path, {audio_test::speechLike(3.1, 44100, 71), audio_test::speechLike(3.1, 44100, 72)}, 44100,
                         audio_test::WAVEncoding::pcm24);
    // The reference is built from the decoded file rather than the generated speech, so rounding
    // to 24 bits is the same on both sides.
    const StereoPCMBuffer whole = AudioDSPEngine::loadStereoBuffer(path);
    const WaveformPyramid expected = AudioDSPEngine::computeWaveformPyramid(whole, path.string(), {64, 256, 1024, 4096});
    // The overload that takes a path is given no bin sizes or source text, so its defaults must
    // match the four sizes and the path used above.
    EXPECT_EQ(AudioDSPEngine::computeWaveformPyramid(path), expected);
    // The block sizes are chosen against the bins: single frames, 63 to drift across the 64-frame
    // edges, 1000 for an uneven fit and 4097 to exceed the largest bin by one. The builder has to
    // carry half-filled bins from one add to the next.
    for (const std::size_t blockFrames : {1u, 63u, 1000u, 4097u}) {
        WaveformPyramidBuilder builder(path.string(), whole.sampleRate, {64, 256, 1024, 4096});
        for (std::size_t done = 0; done < whole.frameCount(); done += blockFrames) {
            // The last block is shortened to what is left, which keeps the pointers below inside
            // the channels.
            const std::size_t count = std::min(blockFrames, whole.frameCount() - done);
            builder.add(whole.left.data() + done, whole.right.data() + done, count);
        }
        // Called once after the last block, when the trailing partial bins still have to be
        // included.
        EXPECT_EQ(builder.finish(), expected) << blockFrames << " frames a block";
    }
    // Asked to stop, the reading of the file and the silence gate end with the stop's error.
    std::stop_source stop;
    // The stop is requested before either call begins, so the outcome doesn't depend on timing.
    stop.request_stop();
    const auto cancelled = [](const AudioDSPError& error) { return error.kind() == AudioDSPError::Kind::cancelled; };
    try {
        AudioDSPEngine::computeWaveformPyramid(path, stop.get_token());
        ADD_FAILURE() << "the build ran to its end";
    } catch (const AudioDSPError& error) {
        EXPECT_TRUE(cancelled(error)) << error.what();
    }
    try {
        SilenceDetectorEngine::detectSilenceSpansOfFile(path, SilenceDetectionConfig(-42.0, 0.45, 0.1, 0.08), stop.get_token());
        ADD_FAILURE() << "the scan ran to its end";
    } catch (const AudioDSPError& error) {
        EXPECT_TRUE(cancelled(error)) << error.what();
    }
}

TEST(MidSideStems, SplitIntoSharedAndDifferingParts) {
    const auto voice = sine(200, 0.5, 0.1, 48000);
    const auto music = sine(1000, 0.3, 0.1, 48000);
    std::vector<float> right(voice.size());
    // With left = voice + music and right = voice - music, half the sum is the voice and half the
    // difference is the music, so both stems are known sample by sample.
    for (std::size_t i = 0; i < voice.size(); ++i) right[i] = voice[i] - music[i];
    std::vector<float> left(voice.size());
    for (std::size_t i = 0; i < voice.size(); ++i) left[i] = voice[i] + music[i];
    const StemSeparationResult stems = AudioDSPEngine::separateMidSideStems(StereoPCMBuffer(left, right, 48000));
    for (std::size_t i = 0; i < voice.size(); ++i) {
        EXPECT_NEAR(stems.centerVocal.left[i], voice[i], 1e-6);
        EXPECT_NEAR(stems.sideInstrumental.left[i], music[i], 1e-6);
        // The side signal is stored with opposite signs in the two channels, so adding the stems
        // restores left and right, as the next two checks confirm.
        EXPECT_EQ(stems.sideInstrumental.right[i], -stems.sideInstrumental.left[i]);
        EXPECT_NEAR(stems.centerVocal.left[i] + stems.sideInstrumental.left[i], left[i], 1e-6);
        EXPECT_NEAR(stems.centerVocal.right[i] + stems.sideInstrumental.right[i], right[i], 1e-6);
    }
    EXPECT_EQ(stems.centerVocal.left, stems.centerVocal.right);

    // Equal channels have no difference: the centre takes the whole signal and the side must be
    // exactly zero, not just small.
    const StemSeparationResult same = AudioDSPEngine::separateMidSideStems(StereoPCMBuffer(voice, 48000));
    EXPECT_EQ(same.centerVocal.left, voice);
    EXPECT_TRUE(std::all_of(same.sideInstrumental.left.begin(), same.sideInstrumental.left.end(),
                            [](float x) { return x == 0.0f; }));

    const StemSeparationResult leftOnly =
        AudioDSPEngine::separateMidSideStems(StereoPCMBuffer(voice, std::vector<float>(voice.size(), 0.0f), 48000));
    // A signal in the left channel alone is split in half. On the right, the halves +0.5 and -0.5
    // cancel, which gives back the silence that was there.
    EXPECT_EQ(leftOnly.centerVocal.right[5], voice[5] * 0.5f);
    EXPECT_EQ(leftOnly.sideInstrumental.right[5], -voice[5] * 0.5f);

    const StemSeparationResult empty = AudioDSPEngine::separateMidSideStems(StereoPCMBuffer({}, {}, 44100));
    EXPECT_EQ(empty.centerVocal.frameCount(), 0u);
    EXPECT_EQ(empty.sideInstrumental.sampleRate, 44100);
}
