#include "SorvikCore/Engine/SilenceDetectorEngine.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace SilenceDetectorEngine {

namespace {

constexpr double windowSeconds = 0.01;
constexpr double levelFloorAmplitude = 0.000001;
constexpr double levelFloorDB = -96.0;
// A silence this close to either end of the source keeps that edge unpadded.
constexpr double edgeTolerance = 0.015;
constexpr double shortestRegion = 0.05;

// Sum of squares with independent partial sums, so the loop pipelines and vectorises
// without reassociation flags.
double sumOfSquares(const float* samples, std::size_t count) noexcept {
    constexpr std::size_t lanes = 8;
    float partial[lanes] = {};
    std::size_t index = 0;
    for (; index + lanes <= count; index += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const float sample = samples[index + lane];
            partial[lane] += sample * sample;
        }
    }
    double total = 0.0;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        total += partial[lane];
    }
    for (; index < count; ++index) {
        const double sample = samples[index];
        total += sample * sample;
    }
    return total;
}

struct OpenRun {
    std::size_t firstSample = 0;
    std::size_t windowCount = 0;
    double levelSum = 0.0;
};

} // namespace

std::vector<SilenceSpan> detectSilenceSpans(std::span<const float> left, std::span<const float> right,
                                            double sampleRate, const GateSettings& settings) {
    std::vector<SilenceSpan> spans;
    const std::size_t frameCount = std::min(left.size(), right.size());
    if (frameCount == 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
        return spans;
    }
    const double roundedWindow = std::max(std::round(sampleRate * windowSeconds), 1.0);
    const std::size_t windowLength = roundedWindow >= static_cast<double>(frameCount)
                                         ? frameCount
                                         : static_cast<std::size_t>(roundedWindow);
    const double bufferDuration = static_cast<double>(frameCount) / sampleRate;

    auto closeRun = [&](const OpenRun& run, double silenceEnd, bool atBufferEnd) {
        const double silenceStart = static_cast<double>(run.firstSample) / sampleRate;
        if (silenceEnd - silenceStart < settings.minSilenceDuration) {
            return;
        }
        const double paddedStart =
            silenceStart <= edgeTolerance ? silenceStart : silenceStart + settings.speechPadding;
        const double paddedEnd = atBufferEnd || bufferDuration - silenceEnd <= edgeTolerance
                                     ? silenceEnd
                                     : silenceEnd - settings.speechPadding;
        if (paddedEnd - paddedStart >= shortestRegion) {
            const double start = std::max(paddedStart, 0.0);
            spans.push_back(SilenceSpan{
                start, std::max(paddedEnd, start),
                run.levelSum / static_cast<double>(std::max<std::size_t>(run.windowCount, 1))});
        }
    };

    std::optional<OpenRun> run;
    for (std::size_t first = 0; first < frameCount; first += windowLength) {
        const std::size_t count = std::min(windowLength, frameCount - first);
        const double louderMeanSquare =
            std::max(sumOfSquares(left.data() + first, count), sumOfSquares(right.data() + first, count)) /
            static_cast<double>(count);
        const double louderRMS = std::sqrt(louderMeanSquare);
        const double level = louderRMS > levelFloorAmplitude ? 20.0 * std::log10(louderRMS) : levelFloorDB;
        if (level < settings.thresholdDB) {
            if (run) {
                ++run->windowCount;
                run->levelSum += level;
            } else {
                run = OpenRun{first, 1, level};
            }
        } else if (run) {
            closeRun(*run, static_cast<double>(first) / sampleRate, false);
            run.reset();
        }
    }
    if (run) {
        closeRun(*run, bufferDuration, true);
    }
    return spans;
}

} // namespace SilenceDetectorEngine
