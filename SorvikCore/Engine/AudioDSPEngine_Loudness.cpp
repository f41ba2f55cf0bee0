// BS.1770-4 loudness (ITU-R BS.1770-4, EBU R 128 gating) and the true-peak estimate.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <future>
#include <span>
#include <system_error>
#include <vector>

#include "SorvikCore/Engine/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DoubleBiquadFilter.hpp"
#include "SorvikCore/Engine/StereoBiquadFilter.hpp"

namespace {

// Doubles as the absolute gate and as the value reported for silence.
constexpr double loudnessFloorLUFS = -70.0;
constexpr double levelFloorDB = -120.0;
constexpr double kWeightingGainDB = 0.691; // K-weighting gain at 997 Hz, taken away by the formula
// As a power this is 10 * log10(1e-12) = -120 dB, the same floor that smallestLinearLevel gives
// for amplitudes: 20 * log10(1e-6) = -120 dB.
constexpr double smallestMeanSquare = 1e-12;
constexpr double smallestLinearLevel = 1e-6;
constexpr double blockSeconds = 0.4;
// A quarter of a block, so neighbouring blocks overlap by 75 %. At 48000 Hz a block is 19200
// frames and a hop 4800.
constexpr double hopSeconds = 0.1;
constexpr double shortTermSeconds = 3.0;
constexpr double relativeGateLU = 10.0;
// A gap between two samples is interpolated only if the larger one times this factor exceeds the
// peak so far: with a peak of 1.0, only above 0.8.
constexpr double truePeakNeighbourFactor = 1.25;

// Below this many frames a second thread for the levels costs more than it saves.
constexpr std::size_t parallelThresholdFrames = 1 << 17;

std::size_t framesForSeconds(double seconds, double sampleRate) {
    // At 11025 Hz a hop of 1102.5 frames becomes 1103. The result is at least 1, which the
    // division by the hop in BoundarySums relies on. The upper limit keeps the conversion to an
    // integer defined.
    const double frames = std::round(seconds * sampleRate);
    // A rate that is not a number or too large for a length still yields a usable length.
    if (!(frames >= 1.0)) return 1;
    if (frames >= 4.0e18) return static_cast<std::size_t>(4.0e18);
    return static_cast<std::size_t>(frames);
}

double levelDB(double linear) {
    // Full scale 1.0 gives 0 dB and 0.5 about -6.02 dB. The comparison is false for NaN, which
    // therefore reads as the floor.
    return linear > smallestLinearLevel ? 20.0 * std::log10(linear) : levelFloorDB;
}

// Largest magnitude, ignoring values that are not numbers. Eight lanes so it vectorises.
float largestMagnitude(const float* samples, std::size_t count) {
    float lanes[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const float magnitude = std::fabs(samples[i + lane]);
            // The operand order matters: a comparison with NaN is false, so the old lane value
            // stays.
            lanes[lane] = magnitude > lanes[lane] ? magnitude : lanes[lane];
        }
    }
    float largest = 0.0f;
    // The remainder that fills no group of eight: of 20 samples, 16 go through the lanes and 4
    // through here.
    for (; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        largest = magnitude > largest ? magnitude : largest;
    }
    for (const float lane : lanes) largest = lane > largest ? lane : largest;
    return largest;
}

struct ChannelLevels {
    float peak = 0.0f;
    double squares = 0.0;
};

// Largest magnitude and sum of squares in one pass, eight lanes each.
ChannelLevels channelLevels(const float* samples, std::size_t count) {
    float peakLanes[8] = {};
    double squareLanes[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const float magnitude = std::fabs(samples[i + lane]);
            peakLanes[lane] = magnitude > peakLanes[lane] ? magnitude : peakLanes[lane];
            const double sample = samples[i + lane];
            // Summed in double, so small squares are not lost against a large total. Unlike the
            // peak, the sum does take in a NaN; the mean square is then NaN and the RMS level
            // reads as the floor.
            squareLanes[lane] += sample * sample;
        }
    }
    ChannelLevels levels;
    for (; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        levels.peak = magnitude > levels.peak ? magnitude : levels.peak;
        levels.squares += static_cast<double>(samples[i]) * samples[i];
    }
    for (const float lane : peakLanes) levels.peak = lane > levels.peak ? lane : levels.peak;
    for (const double lane : squareLanes) levels.squares += lane;
    return levels;
}

// Declared ahead because its callers come before the definition. The unnamed namespace reopened
// further down is the same one, so this is the same function.
double truePeakFromSamplePeak(const float* x, std::size_t count, double samplePeak);

// Linear values, not decibels: the two peaks are the larger of the channels, the mean square is
// their average.
struct Levels {
    double peak = 0;
    double meanSquare = 0;
    double truePeak = 0;
};

// May run on a second thread while the loudness is measured on the first, so it must only read the
// buffer. frameCount must not be 0, as it is a divisor.
Levels measureLevels(const StereoPCMBuffer& buffer, std::size_t frameCount) {
    const ChannelLevels left = channelLevels(buffer.left.data(), frameCount);
    const ChannelLevels right = channelLevels(buffer.right.data(), frameCount);
    Levels levels;
    levels.peak = std::max(left.peak, right.peak);
    // Averages the channels, where loudness adds them: mean squares of 0.5 and 0 give 0.25, about
    // -6.02 dB RMS.
    levels.meanSquare = (left.squares / frameCount + right.squares / frameCount) / 2.0;
    // The true-peak scan starts from each channel's sample peak, known already.
    levels.truePeak = std::max(truePeakFromSamplePeak(buffer.left.data(), frameCount, left.peak),
                               truePeakFromSamplePeak(buffer.right.data(), frameCount, right.peak));
    return levels;
}

// The running sum S of K-weighted squares (both channels, weight 1) kept only where a block or
// a short-term window starts or ends: S at frame p is the same sum, added in the same order, as
// a per-frame array would hold, so every block's mean square is the same to the bit.
class BoundarySums {
public:
    // Counts only blocks and windows that fit whole. One second at 48000 Hz has (48000 - 19200) /
    // 4800 + 1 = 7 blocks and no 3-second window.
    BoundarySums(std::size_t frameCount, std::size_t block, std::size_t hop, std::size_t window)
        : frameCount_(frameCount), block_(block), hop_(hop), window_(window),
          blockCount_(frameCount >= block ? (frameCount - block) / hop + 1 : 0),
          windowCount_(frameCount >= window ? (frameCount - window) / hop + 1 : 0) {
        // Also serves the windows: window k starts at the same frame k * hop as block k, and since
        // a window is no shorter than a block, there are never more windows than blocks.
        startSums.resize(blockCount_);
        blockEndSums.resize(blockCount_);
        windowEndSums.resize(windowCount_);
    }

    // Records the sum at `position` where something starts or ends there; returns the next
    // position (at most `limit`) where something does.
    std::size_t record(std::size_t position, double sum, std::size_t limit) {
        // Each cursor waits for an exact position, so the caller must start at 0 and visit every
        // position returned; a boundary stepped over would stall its cursor. One position can
        // serve several: at 48000 Hz, frame 19200 ends block 0 and starts block 4.
        if (nextStart_ < blockCount_ && nextStart_ * hop_ == position) startSums[nextStart_++] = sum;
        if (nextBlockEnd_ < blockCount_ && nextBlockEnd_ * hop_ + block_ == position)
            blockEndSums[nextBlockEnd_++] = sum;
        if (nextWindowEnd_ < windowCount_ && nextWindowEnd_ * hop_ + window_ == position)
            windowEndSums[nextWindowEnd_++] = sum;
        if (position == frameCount_) total = sum;
        // The cursors have moved past this position by now, so the result lies ahead of it until
        // the end is reached.
        std::size_t next = std::min(limit, frameCount_);
        if (nextStart_ < blockCount_) next = std::min(next, nextStart_ * hop_);
        if (nextBlockEnd_ < blockCount_) next = std::min(next, nextBlockEnd_ * hop_ + block_);
        if (nextWindowEnd_ < windowCount_) next = std::min(next, nextWindowEnd_ * hop_ + window_);
        return next;
    }

    std::vector<double> startSums;
    std::vector<double> blockEndSums;
    std::vector<double> windowEndSums;
    // The sum over the entire buffer, used where it is shorter than a block or a window.
    double total = 0;

private:
    std::size_t frameCount_, block_, hop_, window_, blockCount_, windowCount_;
    std::size_t nextStart_ = 0, nextBlockEnd_ = 0, nextWindowEnd_ = 0;
};

// Both channels' K-weighting at once.
struct StereoKWeighting {
    StereoBiquadFilter shelf;
    StereoBiquadFilter highPass;

    // The coefficients depend on the sample rate. The objects also carry filter state, so one
    // instance has to follow the signal from its first frame to its last.
    explicit StereoKWeighting(double sampleRate)
        : shelf(DoubleBiquadFilter::kWeightingHighShelf(sampleRate)),
          highPass(DoubleBiquadFilter::kWeightingRLBHighPass(sampleRate)) {}
};

// The running sum of the K-weighted squares of both channels (weight 1 each), in frame order.
void accumulate(const StereoPCMBuffer& buffer, std::size_t frameCount, double sampleRate, BoundarySums& sums) {
    StereoKWeighting weighting(sampleRate);
    const float* left = buffer.left.data();
    const float* right = buffer.right.data();
    double sum = 0.0;
    std::size_t position = 0;
    for (;;) {
        // Recorded before the exit test, so the boundaries at the very last frame get the complete
        // sum. The first call records 0 as the start of block 0.
        const std::size_t next = sums.record(position, sum, frameCount);
        if (position == frameCount) break;
        StereoKWeighting local = weighting;
        for (std::size_t i = position; i < next; ++i) {
            const auto weighted =
                local.highPass.process(local.shelf.process(StereoBiquadFilter::SamplePair{left[i], right[i]}));
            const auto squares = weighted * weighted;
            // The channels are added to each other first and then to the sum. Another grouping
            // would round differently and change the last bits.
            sum = sum + (squares[0] + squares[1]);
        }
        // Hands the filter state on to the next stretch. Without it the filters would jump back at
        // every boundary, and the loudness would depend on where blocks begin.
        weighting = local;
        position = next;
    }
}

// An empty list would divide by zero, so callers check for that first.
double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double value : values) sum += value;
    return sum / static_cast<double>(values.size());
}

// Averages mean squares, not decibels, through two gates. Blocks of 0.1 and 0.001 are -10.69 and
// -30.69 LUFS and both pass the absolute gate. Their mean of 0.0505 is -13.66 LUFS, which puts the
// relative gate at -23.66, so the quiet block drops out and the result is -10.69 LUFS.
double gatedIntegratedLUFS(const std::vector<double>& blockMeanSquares) {
    std::vector<double> absolutelyGated;
    absolutelyGated.reserve(blockMeanSquares.size());
    for (const double meanSquare : blockMeanSquares) {
        // The first test keeps zero and negative values away from the logarithm. A block at
        // exactly -70 LUFS does not pass.
        if (meanSquare > smallestMeanSquare && 10.0 * std::log10(meanSquare) - kWeightingGainDB > loudnessFloorLUFS)
            absolutelyGated.push_back(meanSquare);
    }
    if (absolutelyGated.empty()) return loudnessFloorLUFS;

    const double absoluteMean = mean(absolutelyGated);
    const double relativeThreshold = absoluteMean > smallestMeanSquare
                                         ? AudioDSPEngine::lufsFromMeanSquare(absoluteMean) - relativeGateLU
                                         : -80.0;
    std::vector<double> relativelyGated;
    relativelyGated.reserve(absolutelyGated.size());
    for (const double meanSquare : absolutelyGated) {
        if (AudioDSPEngine::lufsFromMeanSquare(meanSquare) > relativeThreshold) relativelyGated.push_back(meanSquare);
    }
    if (relativelyGated.empty()) return AudioDSPEngine::lufsFromMeanSquare(absoluteMean);
    return AudioDSPEngine::lufsFromMeanSquare(mean(relativelyGated));
}

// Starts at the floor, so the running maxima can only rise from there and silence stays at -70.
struct GatedLoudness {
    double integrated = loudnessFloorLUFS;
    double shortTerm = loudnessFloorLUFS;
    double momentary = loudnessFloorLUFS;
};

GatedLoudness measureGatedLoudness(const StereoPCMBuffer& buffer, std::size_t frameCount) {
    const double sampleRate = buffer.sampleRate;
    const std::size_t block = framesForSeconds(blockSeconds, sampleRate);
    const std::size_t hop = framesForSeconds(hopSeconds, sampleRate);
    const std::size_t window = framesForSeconds(shortTermSeconds, sampleRate);
    BoundarySums sums(frameCount, block, hop, window);
    accumulate(buffer, frameCount, sampleRate, sums);

    GatedLoudness loudness;
    // Callers return early for an empty buffer, so the divisor is not 0.
    const double wholeMeanSquare = sums.total / static_cast<double>(frameCount);
    std::vector<double> blockMeanSquares;
    // A buffer under 0.4 s counts as one block of its actual length, which still has to pass the
    // gates.
    if (frameCount < block) {
        blockMeanSquares.push_back(wholeMeanSquare);
        loudness.momentary = AudioDSPEngine::lufsFromMeanSquare(wholeMeanSquare);
    } else {
        blockMeanSquares.reserve(sums.startSums.size());
        for (std::size_t k = 0; k < sums.startSums.size(); ++k) {
            // The difference of two running sums is the energy between them, so overlapping blocks
            // need no second pass over the samples.
            const double meanSquare = (sums.blockEndSums[k] - sums.startSums[k]) / static_cast<double>(block);
            blockMeanSquares.push_back(meanSquare);
            loudness.momentary = std::max(loudness.momentary, AudioDSPEngine::lufsFromMeanSquare(meanSquare));
        }
    }
    // Between 0.4 and 3 s the momentary value comes from real blocks, while the short-term value
    // is that of the whole buffer.
    if (frameCount < window) {
        loudness.shortTerm = AudioDSPEngine::lufsFromMeanSquare(wholeMeanSquare);
    } else {
        for (std::size_t k = 0; k < sums.windowEndSums.size(); ++k) {
            const double meanSquare = (sums.windowEndSums[k] - sums.startSums[k]) / static_cast<double>(window);
            loudness.shortTerm = std::max(loudness.shortTerm, AudioDSPEngine::lufsFromMeanSquare(meanSquare));
        }
    }
    loudness.integrated = gatedIntegratedLUFS(blockMeanSquares);
    return loudness;
}

} // namespace

namespace AudioDSPEngine {

double lufsFromMeanSquare(double meanSquare) {
    // Written as a negation so that NaN also ends at the floor. A mean square of 1.0 gives -0.69
    // LUFS.
    if (!(meanSquare > smallestMeanSquare)) return loudnessFloorLUFS;
    return std::max(10.0 * std::log10(meanSquare) - kWeightingGainDB, loudnessFloorLUFS);
}

double estimateTruePeakLinear(std::span<const float> channel) {
    return truePeakFromSamplePeak(channel.data(), channel.size(), largestMagnitude(channel.data(), channel.size()));
}

} // namespace AudioDSPEngine

namespace {

double truePeakFromSamplePeak(const float* x, std::size_t count, double samplePeak) {
    if (count == 0) return 0.0;
    // The estimate starts at the sample peak and only grows, so it is never below it. samplePeak
    // must be the largest magnitude of these same samples, since it also decides which gaps are
    // skipped.
    double peak = samplePeak;
    if (count < 4) return peak;

    // Gaps i to i+1 for i in [1, count-3]. A run of gaps whose samples all stay within
    // 1/1.25 of the peak is skipped at once: none of them could be examined.
    constexpr std::size_t gapsPerRun = 256;
    // Exclusive end. Each gap reads one sample before it and one after it: with 10 samples, i runs
    // from 1 to 7 and reads x[0] to x[9]. The first and last gap have no such neighbour and are
    // not interpolated.
    const std::size_t gapEnd = count - 2;
    for (std::size_t runStart = 1; runStart < gapEnd; runStart += gapsPerRun) {
        const std::size_t runEnd = std::min(runStart + gapsPerRun, gapEnd);
        // One sample more than there are gaps, because the last gap of the run ends on x[runEnd].
        const double runLargest = largestMagnitude(x + runStart, runEnd - runStart + 1);
        if (!(truePeakNeighbourFactor * runLargest > peak)) continue;
        for (std::size_t i = runStart; i < runEnd; ++i) {
            const float a = std::fabs(x[i]);
            const float b = std::fabs(x[i + 1]);
            const double neighbour = a < b ? b : a;
            if (!(truePeakNeighbourFactor * neighbour > peak)) continue;
            const double p0 = x[i - 1], p1 = x[i], p2 = x[i + 1], p3 = x[i + 2];
            // Coefficients of the cubic through p1 and p2. For the samples 0, 1, 1, 0 they are
            // 0.5, -0.5 and 0, and halfway the curve reaches 1.125, above either sample.
            const double c1 = -0.5 * p0 + 0.5 * p2;
            const double c2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
            const double c3 = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
            for (const double t : {0.25, 0.5, 0.75}) {
                const double value = std::fabs(((c3 * t + c2) * t + c1) * t + p1);
                // A higher peak also raises the bar for the gaps still to come. A NaN fails the
                // comparison and is ignored.
                if (value > peak) peak = value;
            }
        }
    }
    return peak;
}

} // namespace

namespace AudioDSPEngine {

LoudnessMeasurement measureLoudness(const StereoPCMBuffer& buffer) {
    const std::size_t frameCount = buffer.frameCount();
    if (frameCount == 0) return LoudnessMeasurement{};
    std::future<Levels> levelsTask;
    // The threshold of 131072 frames is about 2.7 s at 48000 Hz.
    if (frameCount >= parallelThresholdFrames) {
        try {
            // std::cref passes the buffer without copying it, so the buffer must outlive the task.
            // It does even if the loudness measurement throws, because the destructor of a future
            // from std::async waits for the task.
            levelsTask = std::async(std::launch::async, measureLevels, std::cref(buffer), frameCount);
        } catch (const std::system_error&) {
            // No thread to spare: measured below on this one.
        }
    }
    const GatedLoudness loudness = measureGatedLoudness(buffer, frameCount);
    // An invalid future means that no task was started, for a short buffer or for lack of a
    // thread; the same function then runs here with the same result.
    const Levels levels = levelsTask.valid() ? levelsTask.get() : measureLevels(buffer, frameCount);

    LoudnessMeasurement measurement;
    measurement.integratedLUFS = loudness.integrated;
    measurement.shortTermLUFS = loudness.shortTerm;
    measurement.momentaryLUFS = loudness.momentary;
    measurement.truePeakDBTP = levelDB(levels.truePeak);
    // A mean square is a power, hence the factor 10 where levelDB() uses 20 for amplitudes.
    measurement.rmsDB = levels.meanSquare > smallestMeanSquare ? 10.0 * std::log10(levels.meanSquare) : levelFloorDB;
    measurement.peakDB = levelDB(levels.peak);
    const double sampleRate = buffer.sampleRate;
    measurement.duration = sampleRate > 0.0 ? static_cast<double>(frameCount) / sampleRate : 0.0;
    return measurement;
}

// Leaves out the peak and RMS pass, for callers that need only the gated value. An empty buffer
// counts as silence.
double measureIntegratedLoudness(const StereoPCMBuffer& buffer) {
    const std::size_t frameCount = buffer.frameCount();
    if (frameCount == 0) return loudnessFloorLUFS;
    return measureGatedLoudness(buffer, frameCount).integrated;
}

} // namespace AudioDSPEngine
