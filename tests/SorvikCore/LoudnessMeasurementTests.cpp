/*
 * Checks loudness measurement from several sides: against a plain reference computation, against
 * itself when the same audio arrives in pieces or from a file, against values worked out by hand,
 * and, where libebur128 is built in, against that library. Comparisons with the plain computation
 * and between whole and piecewise input demand exact equality, so the order of floating-point
 * additions matters. The reference filters both channels, reads block and window means from
 * running sums, then gates the blocks twice for the integrated value.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef SORVIK_HAVE_EBUR128
#include <ebur128.h>
#endif

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/DSP/LoudnessMeter.hpp"
#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"
#include "SorvikCore/Support/AudioTestSignals.hpp"
#include "Support/TestSupport.hpp"

using audio_test::sine;

namespace {

// The measurement written the plain way: per-frame arrays of squares and running sums.
LoudnessMeasurement directMeasurement(const StereoPCMBuffer& buffer) {
    const std::size_t n = buffer.frameCount();
    if (n == 0) return {};
    const double fs = buffer.sampleRate;
    // Rounds to whole frames and never gives 0, which would stall the loops that step by hop. At
    // 8005 Hz a block is 3202 frames and a hop 801, so four hops are not one block.
    const auto lengthOf = [fs](double seconds) {
        const double frames = std::round(seconds * fs);
        return frames >= 1 ? static_cast<std::size_t>(frames) : std::size_t{1};
    };
    std::vector<double> leftSquares(n), rightSquares(n), sums(n + 1, 0.0);
    // Each channel has its own pair of filters, because a filter carries state from one sample to
    // the next. The copies are taken before any sample has run through.
    DoubleBiquadFilter leftShelf = DoubleBiquadFilter::kWeightingHighShelf(fs), rightShelf = leftShelf;
    DoubleBiquadFilter leftHighPass = DoubleBiquadFilter::kWeightingRLBHighPass(fs), rightHighPass = leftHighPass;
    for (std::size_t i = 0; i < n; ++i) {
        const double l = leftHighPass.process(leftShelf.process(buffer.left[i]));
        const double r = rightHighPass.process(rightShelf.process(buffer.right[i]));
        leftSquares[i] = l * l;
        rightSquares[i] = r * r;
    }
    // sums[i] holds the energy of the first i frames, so any range costs one subtraction. The two
    // channels are added to each other first; another order could change the last bits, and the
    // results are compared exactly.
    for (std::size_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + (leftSquares[i] + rightSquares[i]);
    // Covers frame a up to but not including b, and needs b > a. The channels are summed, not
    // averaged, so the same signal in both reads 3.01 dB louder than in one.
    const auto meanSquare = [&](std::size_t a, std::size_t b) { return (sums[b] - sums[a]) / double(b - a); };
    const std::size_t block = lengthOf(0.4), hop = lengthOf(0.1), window = lengthOf(3.0);

    std::vector<double> blocks;
    LoudnessMeasurement result;
    if (n < block) {
        blocks.push_back(sums[n] / n);
        result.momentaryLUFS = AudioDSPEngine::lufsFromMeanSquare(sums[n] / n);
    } else {
        // Only whole blocks count. At 48 kHz, 0.45 s is 21600 frames: the block from 0 ends at
        // 19200, while one from 4800 would end at 24000 and is left out.
        for (std::size_t start = 0; start + block <= n; start += hop) {
            blocks.push_back(meanSquare(start, start + block));
            result.momentaryLUFS =
                std::max(result.momentaryLUFS, AudioDSPEngine::lufsFromMeanSquare(blocks.back()));
        }
    }
    // A buffer too short for a window is averaged whole, including a tail that the block loop
    // above leaves out.
    if (n < window) {
        result.shortTermLUFS = AudioDSPEngine::lufsFromMeanSquare(sums[n] / n);
    } else {
        for (std::size_t start = 0; start + window <= n; start += hop)
            result.shortTermLUFS =
                std::max(result.shortTermLUFS, AudioDSPEngine::lufsFromMeanSquare(meanSquare(start, start + window)));
    }
    std::vector<double> absolute, relative;
    // The absolute gate: a block must lie above -70 LUFS, a mean square of about 1.17e-7. The
    // first comparison keeps zero away from the logarithm.
    for (const double ms : blocks)
        if (ms > 1e-12 && 10 * std::log10(ms) - 0.691 > -70) absolute.push_back(ms);
    // Averages mean squares, not decibels. An empty list would divide by zero, hence the check on
    // absolute below and the fallback when relative is empty.
    const auto average = [](const std::vector<double>& values) {
        double sum = 0;
        for (const double value : values) sum += value;
        return sum / values.size();
    };
    if (!absolute.empty()) {
        const double threshold =
            average(absolute) > 1e-12 ? AudioDSPEngine::lufsFromMeanSquare(average(absolute)) - 10 : -80;
        // The relative gate, 10 below the mean. Blocks of 0.01 and 0.00001 average 0.005005, or
        // -23.70 LUFS, so the threshold is -33.70. The second block, at -50.69, drops out and the
        // result is -20.69.
        for (const double ms : absolute)
            if (AudioDSPEngine::lufsFromMeanSquare(ms) > threshold) relative.push_back(ms);
        result.integratedLUFS = AudioDSPEngine::lufsFromMeanSquare(average(relative.empty() ? absolute : relative));
    }
    return result;
}

// Takes the channels by value: a named vector is copied and can be used again by the caller, while
// a temporary is moved through.
StereoPCMBuffer stereo(std::vector<float> left, std::vector<float> right, double rate) {
    return StereoPCMBuffer(std::move(left), std::move(right), rate);
}

#ifdef SORVIK_HAVE_EBUR128
double referenceIntegratedLUFS(const StereoPCMBuffer& buffer) {
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(buffer.sampleRate), EBUR128_MODE_I);
    // libebur128 wants the channels alternating in one array, and counts frames, which is half the
    // number of values here.
    std::vector<float> interleaved(buffer.frameCount() * 2);
    for (std::size_t i = 0; i < buffer.frameCount(); ++i) {
        interleaved[2 * i] = buffer.left[i];
        interleaved[2 * i + 1] = buffer.right[i];
    }
    ebur128_add_frames_float(state, interleaved.data(), buffer.frameCount());
    double loudness = 0;
    ebur128_loudness_global(state, &loudness);
    // Has to follow the loudness query, because it frees the state.
    ebur128_destroy(&state);
    return loudness;
}
#endif

} // namespace

TEST(LoudnessMeasurement, BlockSumsGiveTheSameBitsAsPerFrameSums) {
    const struct {
        std::string name;
        double rate;
        double seconds;
    } cases[] = {
        {"shorter than a block", 48000, 0.3},       {"one block and a partial hop", 48000, 0.45},
        {"shorter than a window", 44100, 2.5},      {"several windows", 44100, 7.3},
        {"hop not a quarter block", 8005, 9.1},     {"long enough for two threads", 48000, 6.77},
        {"odd rate, two threads", 22051, 13.3},
    };
    for (const auto& example : cases) {
        const auto left = audio_test::concatenated(audio_test::speechLike(example.seconds / 2, example.rate, 7),
                                                   audio_test::pinkNoise(example.seconds / 2, example.rate, 0.1, 8));
        const auto right = audio_test::speechLike(example.seconds, example.rate, 9);
        const StereoPCMBuffer buffer = stereo(left, right, example.rate);
        const LoudnessMeasurement measured = AudioDSPEngine::measureLoudness(buffer);
        const LoudnessMeasurement direct = directMeasurement(buffer);
        // Exact equality instead of a tolerance: a faster way of summing has to reach the very
        // same doubles.
        EXPECT_EQ(measured.integratedLUFS, direct.integratedLUFS) << example.name;
        EXPECT_EQ(measured.momentaryLUFS, direct.momentaryLUFS) << example.name;
        EXPECT_EQ(measured.shortTermLUFS, direct.shortTermLUFS) << example.name;
        // Two results at the -70 floor would be equal as well, so this makes sure there was
        // something to measure.
        EXPECT_GT(measured.integratedLUFS, -60) << example.name;
    }
}

TEST(LoudnessMeasurement, AStreamFedInBlocksMeasuresAsTheWholeBuffer) {
    const struct {
        double rate;
        double seconds;
    } lengths[] = {{48000, 0.3}, {48000, 0.45}, {44100, 2.5}, {44100, 7.3}, {8005, 9.1}, {22051, 13.3}, {96000, 4.01}};
    // Blocks cut anywhere: inside a 400 ms block, across groups of eight, large enough for two threads.
    const std::size_t blockSizes[] = {1, 997, 4096, 131072 + 7};
    for (const auto& length : lengths) {
        const auto left = audio_test::concatenated(audio_test::speechLike(length.seconds / 2, length.rate, 3),
                                                   audio_test::pinkNoise(length.seconds / 2, length.rate, 0.1, 4));
        const StereoPCMBuffer buffer = stereo(left, audio_test::speechLike(length.seconds, length.rate, 5), length.rate);
        const LoudnessMeasurement whole = AudioDSPEngine::measureLoudness(buffer);
        for (const std::size_t blockSize : blockSizes) {
            // One add call per frame is kept to the two shortest lengths, 14400 and 21600 frames;
            // the others exceed the limit.
            if (blockSize == 1 && buffer.frameCount() > 50000) continue;
            // The meter accumulates over its add calls, so each block size needs a new one.
            LoudnessMeter meter(length.rate);
            for (std::size_t start = 0; start < buffer.frameCount(); start += blockSize) {
                // The last block is cut to what is left: 14400 frames in blocks of 997 end with
                // one of 442.
                const std::size_t count = std::min(blockSize, buffer.frameCount() - start);
                meter.add(buffer.left.data() + start, buffer.right.data() + start, count);
            }
            EXPECT_EQ(meter.measurement(), whole) << length.rate << " Hz, " << length.seconds << " s, blocks of "
                                                  << blockSize;
            EXPECT_EQ(meter.integratedLUFS(), whole.integratedLUFS);
        }
    }
}

TEST(LoudnessMeasurement, AFileMeasuredAsItDecodesMeasuresAsItsBuffer) {
    const auto folder = sorvik::test::makeTemporaryDirectory("streamed-files");
    const auto wav = folder / "voice.wav";
    // 3.1 s at 44.1 kHz and a few frames more: the last decoded block ends inside a 400 ms block.
    audio_test::writeWAV(wav, {audio_test::speechLike(3.1 + 17 / 44100.0, 44100, 6), audio_test::pinkNoise(3.1 + 17 / 44100.0, 44100, 0.05, 7)},
                         44100, audio_test::WAVEncoding::pcm24);
    const auto mono = folder / "mono.wav";
    audio_test::writeWAV(mono, {audio_test::speechLike(5.5, 22050, 8)}, 22050, audio_test::WAVEncoding::pcm16);
    const auto mp3 = folder / "voice.mp3";
    audio_test::ffmpegEncode(wav, mp3, {"-c:a", "libmp3lame", "-b:a", "128k"});
    const auto flac = folder / "voice.flac";
    // Resampled to 96 kHz, so the file has another rate than its source.
    audio_test::ffmpegEncode(wav, flac, {"-ar", "96000", "-c:a", "flac"});
    for (const auto& file : {wav, mono, mp3, flac}) {
        // Both sides decode the same file, so what the MP3 encoding loses affects them alike and
        // equality can still be asked for.
        EXPECT_EQ(AudioDSPEngine::measureLoudnessOfFile(file),
                  AudioDSPEngine::measureLoudness(AudioDSPEngine::loadStereoBuffer(file)))
            << file;
    }
    EXPECT_THROW(AudioDSPEngine::measureLoudnessOfFile(folder / "missing.wav"), AudioDSPError);
}

TEST(LoudnessMeasurement, EdgeCases) {
    const auto fullScale = sine(997, 1.0, 5, 48000);
    const auto silence = std::vector<float>(fullScale.size(), 0.0f);
    const auto loudThenQuiet = audio_test::concatenated(audio_test::scaled(audio_test::pinkNoise(30, 48000, 0.1, 1), 0),
                                                        audio_test::pinkNoise(60, 48000, 0.1, 2));
    std::vector<float> gated = loudThenQuiet;
    // Pink noise at RMS 0.1 measures about -20 LUFS per channel: move the first part to -16 and
    // the rest to -50 in the stereo sum.
    const LoudnessMeasurement pinkLevel = AudioDSPEngine::measureLoudness(stereo(
        audio_test::pinkNoise(30, 48000, 0.1, 1), audio_test::pinkNoise(30, 48000, 0.1, 1), 48000));
    const double loudGain = -16 - pinkLevel.integratedLUFS;
    // The last two thirds lie 34 dB below the first. Without the relative gate the average would
    // be about -20.8 LUFS; the gate then sits near -30.8 and drops the -50 blocks. The three
    // blocks across the change stay in and lower the result by only about 0.02, within the
    // tolerance of 0.05.
    for (std::size_t i = 0; i < gated.size(); ++i)
        gated[i] = static_cast<float>(gated[i] * std::pow(10.0, (i < 30 * 48000 ? loudGain : loudGain - 34) / 20));
    const auto short03 = sine(440, 0.5, 0.3, 48000);
    // The level doubles at frame 19200, exactly where the first block ends.
    const auto short045 = audio_test::concatenated(sine(440, 0.5, 0.4, 48000), sine(440, 1.0, 0.05, 48000));

    const struct {
        std::string name;
        StereoPCMBuffer buffer;
        // NAN marks a value the case does not check, and a tolerance of 0 asks for the exact floor
        // values. RMS averages the two channels where loudness sums them: a full-scale sine in one
        // channel has a mean square of 0.25 over both, which is -6.02 dB.
        double integrated, shortTerm, momentary, truePeak, rms, peak, duration, tolerance;
    } cases[] = {
        {"empty", stereo({}, {}, 48000), -70, -70, -70, -120, -120, -120, 0, 0},
        {"digital silence", stereo(silence, silence, 48000), -70, -70, -70, -120, -120, -120, 5, 0},
        {"997 Hz sine in the left channel", stereo(fullScale, silence, 48000), -3.01, -3.01, -3.01, 0, -6.02, 0, 5,
         0.01},
        {"997 Hz sine in both channels", stereo(fullScale, fullScale, 48000), 0.0, 0.0, 0.0, 0, -3.01, 0, 5, 0.01},
        {"0.3 s is one block", stereo(short03, short03, 48000), NAN, NAN, NAN, -6.02, -9.03, -6.02, 0.3, 0.01},
        {"0.45 s takes no partial block", stereo(short045, short045, 48000), NAN, NAN, NAN, 0, NAN, 0, 0.45, 0.01},
        {"quiet part below the relative gate", stereo(gated, gated, 48000), -16.0, NAN, NAN, NAN, NAN, NAN, 90, 0.05},
    };
    for (const auto& example : cases) {
        const LoudnessMeasurement measured = AudioDSPEngine::measureLoudness(example.buffer);
        const auto expectNear = [&](double actual, double expected, const char* field) {
            if (!std::isnan(expected)) {
                EXPECT_NEAR(actual, expected, example.tolerance) << example.name << ": " << field;
            }
        };
        expectNear(measured.integratedLUFS, example.integrated, "integrated");
        expectNear(measured.shortTermLUFS, example.shortTerm, "short-term");
        expectNear(measured.momentaryLUFS, example.momentary, "momentary");
        expectNear(measured.truePeakDBTP, example.truePeak, "true peak");
        expectNear(measured.rmsDB, example.rms, "RMS");
        expectNear(measured.peakDB, example.peak, "peak");
        // Checked in every case with its own tight limit, since the tolerance belongs to the level
        // values.
        EXPECT_NEAR(measured.duration, example.duration, 1e-9) << example.name;
    }

    // A buffer shorter than a block: all three loudness values are the whole buffer's.
    const LoudnessMeasurement oneBlock = AudioDSPEngine::measureLoudness(stereo(short03, short03, 48000));
    EXPECT_EQ(oneBlock.momentaryLUFS, oneBlock.shortTermLUFS);
    // With a single block above the gates, the integrated mean is that block itself, so no
    // rounding difference is allowed.
    EXPECT_EQ(oneBlock.integratedLUFS, oneBlock.shortTermLUFS);
    // 0.45 s: only frames 0 to 19199 form a block. The block from 4800 would hold the loud tail
    // and be louder; the short-term value (the whole buffer) does hold it.
    const LoudnessMeasurement partial = AudioDSPEngine::measureLoudness(stereo(short045, short045, 48000));
    const auto firstBlock = std::vector<float>(short045.begin(), short045.begin() + 19200);
    EXPECT_EQ(partial.momentaryLUFS, AudioDSPEngine::measureLoudness(stereo(firstBlock, firstBlock, 48000)).momentaryLUFS);
    // The tail has four times the energy per frame: (0.4 * 0.125 + 0.05 * 0.5) / 0.45 is 0.1667
    // against 0.125 in the block, about 1.25 dB more.
    EXPECT_GT(partial.shortTermLUFS, partial.momentaryLUFS + 1.0);
}

TEST(LoudnessMeasurement, LufsFromMeanSquareFloorsAtMinus70) {
    EXPECT_EQ(AudioDSPEngine::lufsFromMeanSquare(1e-12), -70);
    EXPECT_EQ(AudioDSPEngine::lufsFromMeanSquare(0), -70);
    EXPECT_EQ(AudioDSPEngine::lufsFromMeanSquare(NAN), -70);
    // Above the 1e-12 limit, yet the formula gives about -117.7, so the result has to be clamped
    // as well.
    EXPECT_EQ(AudioDSPEngine::lufsFromMeanSquare(2e-12), -70);
    // The logarithm of 1 is 0, which leaves only the constant offset.
    EXPECT_DOUBLE_EQ(AudioDSPEngine::lufsFromMeanSquare(1.0), -0.691);
    EXPECT_DOUBLE_EQ(AudioDSPEngine::lufsFromMeanSquare(0.01), -20.691);
}

TEST(LoudnessMeasurement, TruePeakEstimate) {
    const struct {
        std::string name;
        std::vector<float> samples;
        // The worked values follow the middle of a cubic through four samples, (-a + 9b + 9c - d)
        // / 16. For magnitudes 0, 0.5, 0.5, 0 that is 9 / 16 = 0.5625. The first and last gaps
        // lack an outer neighbour, so there the samples alone count.
        double expected; // NAN: only "above 1"
    } cases[] = {
        {"empty", {}, 0},
        {"shorter than four samples", {1, 1, 1}, 1},
        {"two full-scale samples overshoot", {0, 1, 1, 0}, NAN},
        {"negative samples count by magnitude", {0, -0.5f, -0.5f, 0}, 0.5625},
        {"a large first sample is not interpolated", {1, 0.9f, -0.9f, 0, 0}, 1},
        {"a large last sample is not interpolated", {0, 0, -0.9f, 0.9f, 1}, 1},
        // The outer samples lift the middle of the gap above every sample.
        {"a gap between lower samples can still overshoot", {-1, 0.8f, 0.8f, -1}, (2 + 18 * double(0.8f)) / 16},
    };
    for (const auto& example : cases) {
        const double peak = AudioDSPEngine::estimateTruePeakLinear(example.samples);
        if (std::isnan(example.expected))
            EXPECT_GT(peak, 1.0) << example.name;
        else
            EXPECT_DOUBLE_EQ(peak, example.expected) << example.name;
    }
    // A 6 kHz sine at 48 kHz sampled off its crests peaks at 0.924 in the samples; the curve
    // between them comes within 1 % of the real crest.
    std::vector<float> offCrest(4800);
    // Eight samples per cycle, shifted by 22.5 degrees, fall at 22.5, 67.5, 112.5 and so on. The
    // crest at 90 degrees lies midway between two samples of sin 67.5 = 0.9239.
    for (std::size_t i = 0; i < offCrest.size(); ++i)
        offCrest[i] = static_cast<float>(std::sin(2 * M_PI * 6000 * i / 48000.0 + M_PI / 8));
    EXPECT_NEAR(*std::max_element(offCrest.begin(), offCrest.end()), 0.9239, 0.0001);
    // From the four samples around a crest: (18 * 0.9239 - 2 * 0.3827) / 16 = 0.9915.
    EXPECT_NEAR(AudioDSPEngine::estimateTruePeakLinear(offCrest), 0.9915, 0.0001);
}

#ifdef SORVIK_HAVE_EBUR128
TEST(LoudnessMeasurement, AgreesWithLibebur128) {
    struct Case {
        std::string name;
        StereoPCMBuffer buffer;
    };
    std::vector<Case> cases;
    // Whole-number rates, because the reference converts the rate to an integer for the library.
    for (const double rate : {44100.0, 48000.0}) {
        const std::string at = " at " + std::to_string(static_cast<int>(rate));
        cases.push_back({"1 kHz sine" + at, stereo(sine(1000, 0.5, 10, rate), sine(1000, 0.5, 10, rate), rate)});
        cases.push_back({"100 Hz and 8 kHz sines" + at,
                         stereo(sine(100, 0.3, 10, rate), sine(8000, 0.1, 10, rate), rate)});
        cases.push_back({"pink noise" + at, stereo(audio_test::pinkNoise(20, rate, 0.05, 3),
                                                   audio_test::pinkNoise(20, rate, 0.08, 4), rate)});
        cases.push_back({"speech with pauses" + at,
                         stereo(audio_test::speechLike(40, rate, 5), audio_test::speechLike(40, rate, 6), rate)});
        cases.push_back({"speech with a level change" + at,
                         stereo(audio_test::concatenated(audio_test::speechLike(20, rate, 10),
                                                         audio_test::scaled(audio_test::speechLike(20, rate, 11), -20)),
                                audio_test::speechLike(40, rate, 12), rate)});
    }
    // Only the integrated value is compared, and within 0.05, as the two implementations need not
    // round alike.
    for (const auto& example : cases)
        EXPECT_NEAR(AudioDSPEngine::measureLoudness(example.buffer).integratedLUFS,
                    referenceIntegratedLUFS(example.buffer), 0.05)
            << example.name;
}
#endif
