/*
 * Reduces a stereo stream to bins of minimum, maximum and RMS at several resolutions in one pass.
 * The constructor prepares a level per resolution, add cuts incoming frames into whole bins
 * straight from the caller's memory and carries over the frames of an unfinished bin, and finish
 * closes that bin and hands the levels out. A bin is computed in one go from its own frames, so
 * the sizes of the blocks do not affect it. Calling finish moves the bins away, so it comes last.
 */
#include "SorvikCore/Engine/DSP/WaveformPyramidBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace {

// Minimum, maximum and RMS of the mono mix of `count` frames, in eight lanes by the frame's place
// in the bin so the loop vectorises; the mix is formed on the way instead of stored.
WaveformPeakBin binOf(const float* left, const float* right, std::size_t count) {
    const auto mono = [&](std::size_t frame) { return (left[frame] + right[frame]) * 0.5f; };
    // Needs count of at least 1: the first frame is read here and the mean below divides by count.
    // Starting from a real sample instead of 0 keeps a bin that lies wholly above zero from
    // reporting a minimum of 0, and leaves lanes that get no frames harmless.
    const float first = mono(0);
    float lowestLanes[8], highestLanes[8];
    double squareLanes[8] = {};
    std::fill(std::begin(lowestLanes), std::end(lowestLanes), first);
    std::fill(std::begin(highestLanes), std::end(highestLanes), first);
    std::size_t frame = 0;
    // With 19 frames, two rounds take frames 0 to 15 and the loop below puts frames 16 to 18 into
    // lane 0.
    for (; frame + 8 <= count; frame += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const float value = (left[frame + lane] + right[frame + lane]) * 0.5f;
            lowestLanes[lane] = value < lowestLanes[lane] ? value : lowestLanes[lane];
            highestLanes[lane] = value > highestLanes[lane] ? value : highestLanes[lane];
            squareLanes[lane] += static_cast<double>(value) * value;
        }
    }
    for (; frame < count; ++frame) {
        const float value = mono(frame);
        lowestLanes[0] = std::min(lowestLanes[0], value);
        highestLanes[0] = std::max(highestLanes[0], value);
        squareLanes[0] += static_cast<double>(value) * value;
    }
    const float lowest = *std::min_element(std::begin(lowestLanes), std::end(lowestLanes));
    const float highest = *std::max_element(std::begin(highestLanes), std::end(highestLanes));
    double squares = 0.0;
    for (const double lane : squareLanes) squares += lane;
    return WaveformPeakBin{lowest, highest, static_cast<float>(std::sqrt(squares / static_cast<double>(count)))};
}

} // namespace

WaveformPyramidBuilder::WaveformPyramidBuilder(std::string sourcePath, double sampleRate,
                                               const std::vector<int>& resolutions, std::size_t expectedFrames)
    : sourcePath_(std::move(sourcePath)), sampleRate_(sampleRate) {
    // For 480000 expected frames at 256 per bin the reservation is 1875 + 29 + 2 = 1906 bins.
    for (const int resolution : resolutions) {
        Level level;
        level.framesPerBin = resolution < 2 ? 1 : static_cast<std::size_t>(resolution);
        level.level.samplesPerBin = static_cast<std::int64_t>(level.framesPerBin);
        // A little beyond the header's length, which compressed files may understate.
        if (expectedFrames > 0) level.level.bins.reserve(expectedFrames / level.framesPerBin + expectedFrames / 64 / level.framesPerBin + 2);
        levels_.push_back(std::move(level));
    }
}

void WaveformPyramidBuilder::add(const float* left, const float* right, std::size_t frameCount) {
    if (frameCount == 0) return;
    frames_ += frameCount;
    for (Level& level : levels_) {
        std::size_t done = 0;
        // With 256 frames per bin, 200 pending and a block of 500, the first 56 frames complete
        // the pending bin, the next 256 make a bin in place, and the last 188 wait for the next
        // call.
        if (!level.pendingLeft.empty()) {
            const std::size_t part = std::min(level.framesPerBin - level.pendingLeft.size(), frameCount);
            level.pendingLeft.insert(level.pendingLeft.end(), left, left + part);
            level.pendingRight.insert(level.pendingRight.end(), right, right + part);
            done = part;
            // The block was used up without completing the bin. Going on to the assignments below
            // would replace the pending frames and lose them.
            if (level.pendingLeft.size() < level.framesPerBin) continue;
            level.level.bins.push_back(binOf(level.pendingLeft.data(), level.pendingRight.data(), level.framesPerBin));
            level.pendingLeft.clear();
            level.pendingRight.clear();
        }
        for (; done + level.framesPerBin <= frameCount; done += level.framesPerBin)
            level.level.bins.push_back(binOf(left + done, right + done, level.framesPerBin));
        // A block that ends exactly on a bin's edge leaves both vectors empty, which the next call
        // takes as nothing pending.
        level.pendingLeft.assign(left + done, left + frameCount);
        level.pendingRight.assign(right + done, right + frameCount);
    }
}

WaveformPyramid WaveformPyramidBuilder::finish() {
    if (frames_ == 0) return WaveformPyramid(sourcePath_, sampleRate_, 0, 0.0, {});
    std::vector<WaveformPyramidLevel> levels;
    for (Level& level : levels_) {
        // The last bin covers only what is left.
        if (!level.pendingLeft.empty())
            level.level.bins.push_back(binOf(level.pendingLeft.data(), level.pendingRight.data(), level.pendingLeft.size()));
        // Only a reservation well beyond what the stream held is given back (that copies the bins).
        if (level.level.bins.capacity() > level.level.bins.size() + level.level.bins.size() / 16)
            level.level.bins.shrink_to_fit();
        levels.push_back(std::move(level.level));
    }
    // A rate of zero or less gives a duration of 0 instead of a division by zero.
    const double duration = sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0;
    return WaveformPyramid(sourcePath_, sampleRate_, static_cast<std::int64_t>(frames_), duration, std::move(levels));
}
