// The waveform pyramid of a source and the mid/side split.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "SorvikCore/Engine/AudioDSPEngine.hpp"

namespace {

// Reduces stereo audio to per-bin minimum, maximum and RMS values at several zoom levels, and
// splits it into centre and side stems. The path overload decodes the file into a buffer and
// passes it to the buffer overload with the sizes below, which scans the audio once per requested
// resolution. The stem split runs its two halves through separate functions over raw channel
// pointers, then moves the results into new buffers. No state is kept between calls, and the input
// is only read.
constexpr int defaultResolutions[] = {64, 256, 1024, 4096};

float monoSample(const StereoPCMBuffer& buffer, std::size_t frame) {
    return (buffer.left[frame] + buffer.right[frame]) * 0.5f;
}

// One pass over the mono mix; the mix is formed on the way instead of stored, which gives the
// same values without a third copy of the audio.
WaveformPyramidLevel buildLevel(const StereoPCMBuffer& buffer, std::size_t frameCount, int resolution) {
    // Zero, negative and one all become one frame per bin, so the loop's step is never zero.
    const std::size_t framesPerBin = resolution < 2 ? 1 : static_cast<std::size_t>(resolution);
    WaveformPyramidLevel level;
    level.samplesPerBin = static_cast<std::int64_t>(framesPerBin);
    // Rounds up to count a partial last bin: 1003 frames at 64 give 1066 / 64 = 16 bins, the last
    // holding 43 frames.
    level.bins.reserve((frameCount + framesPerBin - 1) / framesPerBin);
    const float* left = buffer.left.data();
    const float* right = buffer.right.data();
    for (std::size_t start = 0; start < frameCount; start += framesPerBin) {
        const std::size_t end = std::min(start + framesPerBin, frameCount);
        // Eight lanes, so that the bin's loop vectorises.
        const float first = monoSample(buffer, start);
        float lowestLanes[8], highestLanes[8];
        double squareLanes[8] = {};
        // Seeded from the bin's own audio, not zero: a bin under eight frames leaves lanes 1 to 7
        // untouched, and a zero there would give a steady 0.5 a false minimum of 0.
        std::fill(std::begin(lowestLanes), std::end(lowestLanes), first);
        std::fill(std::begin(highestLanes), std::end(highestLanes), first);
        std::size_t frame = start;
        for (; frame + 8 <= end; frame += 8) {
            for (int lane = 0; lane < 8; ++lane) {
                const float value = (left[frame + lane] + right[frame + lane]) * 0.5f;
                lowestLanes[lane] = value < lowestLanes[lane] ? value : lowestLanes[lane];
                highestLanes[lane] = value > highestLanes[lane] ? value : highestLanes[lane];
                squareLanes[lane] += static_cast<double>(value) * value;
            }
        }
        // The frames left after the groups of eight go to lane 0; a 43-frame bin has three of
        // them.
        for (; frame < end; ++frame) {
            const float value = monoSample(buffer, frame);
            lowestLanes[0] = std::min(lowestLanes[0], value);
            highestLanes[0] = std::max(highestLanes[0], value);
            squareLanes[0] += static_cast<double>(value) * value;
        }
        const float lowest = *std::min_element(std::begin(lowestLanes), std::end(lowestLanes));
        const float highest = *std::max_element(std::begin(highestLanes), std::end(highestLanes));
        double squares = 0.0;
        for (const double lane : squareLanes) squares += lane;
        // Divides by the frames really in the bin. Dividing 43 frames of a steady 0.5 by 64 would
        // give about 0.41.
        const auto rms = static_cast<float>(std::sqrt(squares / static_cast<double>(end - start)));
        level.bins.push_back(WaveformPeakBin{lowest, highest, rms});
    }
    return level;
}

} // namespace

namespace AudioDSPEngine {

WaveformPyramid computeWaveformPyramid(const std::filesystem::path& url) {
    const StereoPCMBuffer buffer = loadStereoBuffer(url);
    return computeWaveformPyramid(buffer, url.string(), std::vector<int>(std::begin(defaultResolutions),
                                                                          std::end(defaultResolutions)));
}

WaveformPyramid computeWaveformPyramid(const StereoPCMBuffer& buffer, const std::string& sourcePath,
                                       const std::vector<int>& resolutions) {
    const std::size_t frameCount = buffer.frameCount();
    // Empty audio yields a pyramid without levels, whatever resolutions were asked for.
    if (frameCount == 0) return WaveformPyramid(sourcePath, buffer.sampleRate, 0, 0.0, {});
    std::vector<WaveformPyramidLevel> levels;
    levels.reserve(resolutions.size());
    // Levels keep the order of the request, duplicates included.
    for (const int resolution : resolutions) levels.push_back(buildLevel(buffer, frameCount, resolution));
    return WaveformPyramid(sourcePath, buffer.sampleRate, static_cast<std::int64_t>(frameCount), buffer.duration(),
                           std::move(levels));
}

// The inputs must not point into the output vector, since resizing it may move its storage.
void midOf(const float* left, const float* right, std::size_t frameCount, std::vector<float>& mid) {
    mid.resize(frameCount);
    for (std::size_t i = 0; i < frameCount; ++i) mid[i] = (left[i] + right[i]) * 0.5f;
}

void sideOf(const float* left, const float* right, std::size_t frameCount, std::vector<float>& side,
            std::vector<float>& negatedSide) {
    side.resize(frameCount);
    negatedSide.resize(frameCount);
    for (std::size_t i = 0; i < frameCount; ++i) {
        side[i] = (left[i] - right[i]) * 0.5f;
        // Adding this to the centre restores the right channel: left 0.8 and right 0.2 give centre
        // 0.5 and side 0.3, and 0.5 - 0.3 = 0.2.
        negatedSide[i] = side[i] * -1.0f;
    }
}

StemSeparationResult separateMidSideStems(const StereoPCMBuffer& buffer) {
    const std::size_t frameCount = buffer.frameCount();
    if (frameCount == 0)
        return StemSeparationResult(StereoPCMBuffer({}, {}, buffer.sampleRate), StereoPCMBuffer({}, {}, buffer.sampleRate));
    std::vector<float> mid, side, negatedSide;
    midOf(buffer.left.data(), buffer.right.data(), frameCount, mid);
    sideOf(buffer.left.data(), buffer.right.data(), frameCount, side, negatedSide);
    return StemSeparationResult(StereoPCMBuffer(std::move(mid), buffer.sampleRate),
                                StereoPCMBuffer(std::move(side), std::move(negatedSide), buffer.sampleRate));
}

} // namespace AudioDSPEngine
