#include "SorvikCore/Engine/DSP/LoudnessMeter.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"
#include "SorvikCore/Engine/DSP/StereoBlockPipeline.hpp"

namespace {

constexpr double loudnessFloorLUFS = -70.0;
constexpr double levelFloorDB = -120.0;
constexpr double kWeightingGainDB = 0.691; // K-weighting gain at 997 Hz, taken away by the formula
constexpr double smallestMeanSquare = 1e-12;
constexpr double smallestLinearLevel = 1e-6;
constexpr double blockSeconds = 0.4;
constexpr double hopSeconds = 0.1;
constexpr double shortTermSeconds = 3.0;
constexpr double relativeGateLU = 10.0;
// Catmull-Rom at a quarter, half and three quarters of a gap weighs its four samples with
// absolute weights summing to at most 1.25: no gap whose samples all stay within 1/1.25 of
// the peak can exceed it.
constexpr double truePeakNeighbourFactor = 1.25;

// Below this many frames a second thread for the levels costs more than it saves.
constexpr std::size_t parallelThresholdFrames = 1 << 17;

std::size_t framesForSeconds(double seconds, double sampleRate) {
    const double frames = std::round(seconds * sampleRate);
    // A rate that is not a number or too large for a length still yields a usable length.
    if (!(frames >= 1.0)) return 1;
    if (frames >= 4.0e18) return static_cast<std::size_t>(4.0e18);
    return static_cast<std::size_t>(frames);
}

double levelDB(double linear) {
    return linear > smallestLinearLevel ? 20.0 * std::log10(linear) : levelFloorDB;
}

// Largest magnitude, ignoring values that are not numbers. Eight lanes so it vectorises.
float largestMagnitude(const float* samples, std::size_t count) {
    float lanes[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const float magnitude = std::fabs(samples[i + lane]);
            lanes[lane] = magnitude > lanes[lane] ? magnitude : lanes[lane];
        }
    }
    float largest = 0.0f;
    for (; i < count; ++i) {
        const float magnitude = std::fabs(samples[i]);
        largest = magnitude > largest ? magnitude : largest;
    }
    for (const float lane : lanes) largest = lane > largest ? lane : largest;
    return largest;
}

// The largest of `peak` and the interpolated values of the gaps i to i+1 for i in
// [firstGap, endGap) of x (x[i-1] to x[i+2] readable). Runs of gaps whose samples cannot
// reach the peak are skipped at once.
double scanGaps(const float* x, std::size_t firstGap, std::size_t endGap, double peak) {
    constexpr std::size_t gapsPerRun = 256;
    for (std::size_t runStart = firstGap; runStart < endGap; runStart += gapsPerRun) {
        const std::size_t runEnd = std::min(runStart + gapsPerRun, endGap);
        const double runLargest = largestMagnitude(x + runStart - 1, runEnd - runStart + 3);
        if (!(truePeakNeighbourFactor * runLargest > peak)) continue;
        for (std::size_t i = runStart; i < runEnd; ++i) {
            const double neighbour =
                std::max(std::max(std::fabs(x[i - 1]), std::fabs(x[i])), std::max(std::fabs(x[i + 1]), std::fabs(x[i + 2])));
            if (!(truePeakNeighbourFactor * neighbour > peak)) continue;
            const double p0 = x[i - 1], p1 = x[i], p2 = x[i + 1], p3 = x[i + 2];
            const double c1 = -0.5 * p0 + 0.5 * p2;
            const double c2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
            const double c3 = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
            for (const double t : {0.25, 0.5, 0.75}) {
                const double value = std::fabs(((c3 * t + c2) * t + c1) * t + p1);
                if (value > peak) peak = value;
            }
        }
    }
    return peak;
}

// BS.1770 gating over the block mean squares: the absolute gate at -70 LUFS, then the relative
// gate 10 LU below the loudness of what passed it. The means sum in block order, as a mean
// over the gated blocks collected in a list would.
double gatedIntegratedLUFS(const std::vector<double>& blockMeanSquares) {
    const auto passesAbsoluteGate = [](double meanSquare) {
        return meanSquare > smallestMeanSquare && 10.0 * std::log10(meanSquare) - kWeightingGainDB > loudnessFloorLUFS;
    };
    double absoluteSum = 0.0;
    std::size_t absoluteCount = 0;
    for (const double meanSquare : blockMeanSquares) {
        if (!passesAbsoluteGate(meanSquare)) continue;
        absoluteSum += meanSquare;
        ++absoluteCount;
    }
    if (absoluteCount == 0) return loudnessFloorLUFS;

    const double absoluteMean = absoluteSum / static_cast<double>(absoluteCount);
    const double relativeThreshold = absoluteMean > smallestMeanSquare
                                         ? AudioDSPEngine::lufsFromMeanSquare(absoluteMean) - relativeGateLU
                                         : -80.0;
    double relativeSum = 0.0;
    std::size_t relativeCount = 0;
    for (const double meanSquare : blockMeanSquares) {
        if (!passesAbsoluteGate(meanSquare) || !(AudioDSPEngine::lufsFromMeanSquare(meanSquare) > relativeThreshold))
            continue;
        relativeSum += meanSquare;
        ++relativeCount;
    }
    if (relativeCount == 0) return AudioDSPEngine::lufsFromMeanSquare(absoluteMean);
    return AudioDSPEngine::lufsFromMeanSquare(relativeSum / static_cast<double>(relativeCount));
}

} // namespace

LoudnessMeter::LoudnessMeter(double sampleRate, bool withLevels)
    : sampleRate_(sampleRate), withLevels_(withLevels), block_(framesForSeconds(blockSeconds, sampleRate)),
      hop_(framesForSeconds(hopSeconds, sampleRate)), window_(framesForSeconds(shortTermSeconds, sampleRate)),
      shelf_(DoubleBiquadFilter::kWeightingHighShelf(sampleRate)),
      highPass_(DoubleBiquadFilter::kWeightingRLBHighPass(sampleRate)) {}

void LoudnessMeter::add(const float* left, const float* right, std::size_t frameCount) {
    if (frameCount == 0) return;
    std::future<void> levels;
    if (withLevels_ && frameCount >= parallelThresholdFrames) {
        try {
            levels = std::async(std::launch::async, [&] {
                left_.add(left, frameCount);
                right_.add(right, frameCount);
            });
        } catch (const std::system_error&) {
            // No thread to spare: measured below on this one.
        }
    }
    addLoudness(left, right, frameCount);
    if (levels.valid()) {
        levels.get();
    } else if (withLevels_) {
        left_.add(left, frameCount);
        right_.add(right, frameCount);
    }
}

void LoudnessMeter::addTo(StereoBlockPipeline& pipeline) {
    using Block = StereoBlockPipeline::Block;
    pipeline.add([this](Block& block) { addLoudness(block.left.data(), block.right.data(), block.frameCount); });
    if (!withLevels_) return;
    pipeline.add([this](Block& block) { left_.add(block.left.data(), block.frameCount); });
    pipeline.add([this](Block& block) { right_.add(block.right.data(), block.frameCount); });
}

void LoudnessMeter::addLoudness(const float* left, const float* right, std::size_t count) {
    if (count == 0) return;
    accumulate(left, right, count);
    frames_ += count;
}

// The running sum of the K-weighted squares of both channels (weight 1 each), in frame order,
// noted where a block or a window starts or ends: the sum at a frame is the same, added in the
// same order, as a per-frame array would hold, so every mean square is the same to the bit.
void LoudnessMeter::accumulate(const float* left, const float* right, std::size_t count) {
    const std::size_t first = frames_;
    const std::size_t end = frames_ + count;
    StereoBiquadFilter shelf = shelf_;
    StereoBiquadFilter highPass = highPass_;
    double sum = sum_;
    std::size_t position = first;
    for (;;) {
        record(position, sum);
        if (position == end) break;
        const std::size_t next = std::min({end, startCount_ * hop_, blockEndCount_ * hop_ + block_,
                                           windowEndCount_ * hop_ + window_});
        for (std::size_t i = position; i < next; ++i) {
            const auto weighted = highPass.process(
                shelf.process(StereoBiquadFilter::SamplePair{left[i - first], right[i - first]}));
            const auto squares = weighted * weighted;
            sum = sum + (squares[0] + squares[1]);
        }
        position = next;
    }
    shelf_ = shelf;
    highPass_ = highPass;
    sum_ = sum;
}

void LoudnessMeter::record(std::size_t position, double sum) {
    const auto startSum = [this](std::size_t k) { return openStarts_[k - firstOpenStart_]; };
    if (position == startCount_ * hop_) {
        openStarts_.push_back(sum);
        ++startCount_;
    }
    if (position == blockEndCount_ * hop_ + block_) {
        const double meanSquare = (sum - startSum(blockEndCount_)) / static_cast<double>(block_);
        blockMeanSquares_.push_back(meanSquare);
        largestBlockLUFS_ = std::max(largestBlockLUFS_, AudioDSPEngine::lufsFromMeanSquare(meanSquare));
        ++blockEndCount_;
    }
    if (position == windowEndCount_ * hop_ + window_) {
        const double meanSquare = (sum - startSum(windowEndCount_)) / static_cast<double>(window_);
        largestWindowMeanSquare_ = std::max(largestWindowMeanSquare_, meanSquare);
        ++windowEndCount_;
    }
    // Starts whose block and window have both ended are not needed again.
    const std::size_t stillNeeded = std::min(blockEndCount_, windowEndCount_);
    if (stillNeeded > firstOpenStart_ + 64) {
        openStarts_.erase(openStarts_.begin(), openStarts_.begin() + static_cast<std::ptrdiff_t>(stillNeeded - firstOpenStart_));
        firstOpenStart_ = stillNeeded;
    }
}

void LoudnessMeter::ChannelLevels::add(const float* samples, std::size_t count) {
    if (count == 0) return;
    const std::size_t framesBefore = frames;
    frames += count;
    const float blockPeak = largestMagnitude(samples, count);
    peak = blockPeak > peak ? blockPeak : peak;

    // Squares in eight lanes by the frame's index; an unfinished group waits for the next block.
    std::size_t i = 0;
    while (pendingCount > 0 && pendingCount < 8 && i < count) pendingGroup[pendingCount++] = samples[i++];
    if (pendingCount == 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const double sample = pendingGroup[lane];
            squareLanes[lane] += sample * sample;
        }
        pendingCount = 0;
    }
    double lanes[8];
    std::copy(squareLanes.begin(), squareLanes.end(), lanes);
    for (; i + 8 <= count; i += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const double sample = samples[i + lane];
            lanes[lane] += sample * sample;
        }
    }
    std::copy(std::begin(lanes), std::end(lanes), squareLanes.begin());
    for (; i < count; ++i) pendingGroup[pendingCount++] = samples[i];

    // Gaps g to g+1 need samples g-1 to g+2: this block completes the gaps from
    // max(1, framesBefore - 2) to total - 3.
    const std::size_t total = framesBefore + count;
    double found = std::max(truePeak, static_cast<double>(peak));
    if (total >= 4) {
        const std::size_t kept = std::min<std::size_t>(framesBefore, 3);
        window.resize(kept + count);
        std::copy(history.end() - kept, history.end(), window.begin());
        std::copy(samples, samples + count, window.begin() + static_cast<std::ptrdiff_t>(kept));
        const std::size_t windowStart = framesBefore - kept; // the stream index of window[0]
        const std::size_t firstGap = std::max<std::size_t>(1, framesBefore >= 2 ? framesBefore - 2 : 0);
        const std::size_t endGap = total - 2;
        if (firstGap < endGap) found = scanGaps(window.data(), firstGap - windowStart, endGap - windowStart, found);
    }
    truePeak = found;
    // The last three samples of the stream, for the next block's first gaps.
    for (std::size_t k = 0; k < std::min<std::size_t>(count, 3); ++k) {
        history[0] = history[1];
        history[1] = history[2];
        history[2] = samples[count - std::min<std::size_t>(count, 3) + k];
    }
}

double LoudnessMeter::ChannelLevels::squares() const {
    // As a sum over the whole channel: the samples after the last full group first, then the lanes.
    double total = 0.0;
    for (std::size_t k = 0; k < pendingCount; ++k) total += static_cast<double>(pendingGroup[k]) * pendingGroup[k];
    for (const double lane : squareLanes) total += lane;
    return total;
}

LoudnessMeter::GatedLoudness LoudnessMeter::gatedLoudness() const {
    GatedLoudness loudness{loudnessFloorLUFS, loudnessFloorLUFS, loudnessFloorLUFS};
    const double wholeMeanSquare = sum_ / static_cast<double>(frames_);
    // Shorter than a block or a window: the whole stream stands for it.
    if (frames_ < block_) {
        loudness.momentary = AudioDSPEngine::lufsFromMeanSquare(wholeMeanSquare);
        loudness.integrated = gatedIntegratedLUFS({wholeMeanSquare});
    } else {
        loudness.momentary = largestBlockLUFS_;
        loudness.integrated = gatedIntegratedLUFS(blockMeanSquares_);
    }
    loudness.shortTerm = AudioDSPEngine::lufsFromMeanSquare(frames_ < window_ ? wholeMeanSquare
                                                                               : largestWindowMeanSquare_);
    return loudness;
}

double LoudnessMeter::integratedLUFS() const {
    return frames_ == 0 ? loudnessFloorLUFS : gatedLoudness().integrated;
}

LoudnessMeasurement LoudnessMeter::measurement() const {
    if (frames_ == 0) return LoudnessMeasurement{};
    const GatedLoudness loudness = gatedLoudness();
    LoudnessMeasurement measurement;
    measurement.integratedLUFS = loudness.integrated;
    measurement.shortTermLUFS = loudness.shortTerm;
    measurement.momentaryLUFS = loudness.momentary;
    if (withLevels_) {
        const double meanSquare = (left_.squares() / frames_ + right_.squares() / frames_) / 2.0;
        measurement.truePeakDBTP = levelDB(std::max(left_.truePeak, right_.truePeak));
        measurement.rmsDB = meanSquare > smallestMeanSquare ? 10.0 * std::log10(meanSquare) : levelFloorDB;
        measurement.peakDB = levelDB(std::max(left_.peak, right_.peak));
    }
    measurement.duration = sampleRate_ > 0.0 ? static_cast<double>(frames_) / sampleRate_ : 0.0;
    return measurement;
}

double LoudnessMeter::truePeakOf(const float* samples, std::size_t count) {
    ChannelLevels levels;
    levels.add(samples, count);
    return levels.truePeak;
}

float LoudnessMeter::samplePeakOf(const float* samples, std::size_t count) { return largestMagnitude(samples, count); }
