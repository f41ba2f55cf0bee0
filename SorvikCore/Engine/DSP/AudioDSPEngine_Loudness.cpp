// BS.1770-4 loudness (ITU-R BS.1770-4, EBU R 128 gating) and the true-peak estimate of whole
// buffers: the stream measurement (LoudnessMeter) fed the buffer in one block.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/LoudnessMeter.hpp"
#include "SorvikCore/Engine/DSP/StereoBlockPipeline.hpp"
#include "SorvikCore/Engine/DSP/StereoFileStream.hpp"

namespace {

constexpr double loudnessFloorLUFS = -70.0;
constexpr double kWeightingGainDB = 0.691; // K-weighting gain at 997 Hz, taken away by the formula
constexpr double smallestMeanSquare = 1e-12;

} // namespace

namespace AudioDSPEngine {

double lufsFromMeanSquare(double meanSquare) {
    if (!(meanSquare > smallestMeanSquare)) return loudnessFloorLUFS;
    return std::max(10.0 * std::log10(meanSquare) - kWeightingGainDB, loudnessFloorLUFS);
}

double estimateTruePeakLinear(std::span<const float> channel) {
    return LoudnessMeter::truePeakOf(channel.data(), channel.size());
}

LoudnessMeasurement measureLoudness(const StereoPCMBuffer& buffer) {
    LoudnessMeter meter(buffer.sampleRate);
    meter.add(buffer.left.data(), buffer.right.data(), buffer.frameCount());
    return meter.measurement();
}

LoudnessMeasurement measureLoudnessOfFile(const std::filesystem::path& url) {
    // The decoding and the meter's three parts each on a thread of their own.
    StereoFileStream decoding(url, std::nullopt);
    LoudnessMeter meter(decoding.sampleRate());
    StereoBlockPipeline pipeline(1 << 16);
    meter.addTo(pipeline);
    pipeline.run(
        [&decoding](StereoBlockPipeline::Block& block) {
            block.frameCount = decoding.read(block.left.data(), block.right.data(), block.left.size());
            return block.frameCount > 0;
        },
        [](StereoBlockPipeline::Block&) {});
    return meter.frameCount() > 0 ? meter.measurement() : LoudnessMeasurement{};
}

double measureIntegratedLoudness(const StereoPCMBuffer& buffer) {
    LoudnessMeter meter(buffer.sampleRate, false);
    meter.add(buffer.left.data(), buffer.right.data(), buffer.frameCount());
    return meter.integratedLUFS();
}

} // namespace AudioDSPEngine
