// The waveform pyramid of a source and the mid/side split.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/DSP/WaveformPyramidBuilder.hpp"

namespace {

constexpr int defaultResolutions[] = {64, 256, 1024, 4096};

} // namespace

namespace AudioDSPEngine {

// Sums up a file block by block. A file that yields no blocks gives an empty pyramid with zero
// frames, not an error; whatever the decoding throws passes through to the caller.
WaveformPyramid computeWaveformPyramid(const std::filesystem::path& url, std::stop_token stop) {
    // Built as the file decodes: only the bins are held, never the samples.
    std::size_t expectedFrames = 0;
    // A failed inspection leaves expectedFrames at 0 and the work goes on. A negative length is
    // raised to 0 first, since converting it to an unsigned count would be undefined.
    try {
        const AudioFileInfo info = inspectAudioFile(url);
        expectedFrames = static_cast<std::size_t>(std::max(info.duration * info.sampleRate, 0.0));
    } catch (const std::exception&) {
        // The decoding says what is wrong.
    }
    std::optional<WaveformPyramidBuilder> builder;
    const double rate = streamStereoBlocks(url, std::nullopt, 1 << 16, [&](const StereoBlock& block) {
        // Checked once per block, before the block is added, so a stop waits for at most one
        // block; the exception drops the partly filled builder.
        if (stop.stop_requested()) throw AudioDSPError::cancelled();
        // Created on the first block, because the sample rate it needs arrives with the block.
        if (!builder)
            builder.emplace(url.string(), block.sampleRate,
                            std::vector<int>(std::begin(defaultResolutions), std::end(defaultResolutions)), expectedFrames);
        builder->add(block.left, block.right, block.frameCount);
    });
    if (!builder) return WaveformPyramid(url.string(), rate, 0, 0.0, {});
    return builder->finish();
}

WaveformPyramid computeWaveformPyramid(const StereoPCMBuffer& buffer, const std::string& sourcePath,
                                       const std::vector<int>& resolutions) {
    const std::size_t frameCount = buffer.frameCount();
    if (frameCount == 0) return WaveformPyramid(sourcePath, buffer.sampleRate, 0, 0.0, {});
    WaveformPyramidBuilder builder(sourcePath, buffer.sampleRate, resolutions, frameCount);
    builder.add(buffer.left.data(), buffer.right.data(), frameCount);
    return builder.finish();
}

// The inputs must not point into mid, as the resize may move its storage.
void midOf(const float* left, const float* right, std::size_t frameCount, std::vector<float>& mid) {
    mid.resize(frameCount);
    for (std::size_t i = 0; i < frameCount; ++i) mid[i] = (left[i] + right[i]) * 0.5f;
}

// With left 0.8 and right 0.2, side is 0.3 and negatedSide -0.3; mid is 0.5, so adding them gives
// back 0.8 and 0.2, up to rounding.
void sideOf(const float* left, const float* right, std::size_t frameCount, std::vector<float>& side,
            std::vector<float>& negatedSide) {
    side.resize(frameCount);
    negatedSide.resize(frameCount);
    for (std::size_t i = 0; i < frameCount; ++i) {
        side[i] = (left[i] - right[i]) * 0.5f;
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
    // The side stem takes side as left and its negation as right, so mixing both stems at equal
    // gain restores the source.
    return StemSeparationResult(StereoPCMBuffer(std::move(mid), buffer.sampleRate),
                                StereoPCMBuffer(std::move(side), std::move(negatedSide), buffer.sampleRate));
}

} // namespace AudioDSPEngine
