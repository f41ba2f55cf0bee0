#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"

// The 10 ms RMS gate of SilenceDetectorEngine::detectSilenceSpans over a stream fed in blocks of
// any size: the same spans, to the bit, holding one unfinished window and the runs of silence
// found. A run's padding at the stream's end needs its length, so spans come at the end.
class SilenceGate {
public:
    // Spans shorter than this after their padding are dropped.
    static constexpr double shortestRegion = 0.05;

    SilenceGate(double sampleRate, const SilenceDetectorEngine::GateSettings& settings);

    void add(const float* left, const float* right, std::size_t frameCount);
    std::vector<SilenceDetectorEngine::SilenceSpan> finish();

private:
    struct Run {
        std::size_t firstSample = 0;
        std::size_t windowCount = 0;
        double levelSum = 0.0;
        std::size_t endSample = 0; // where the next sound starts; the stream's end when open
    };
    void window(const float* left, const float* right, std::size_t first, std::size_t count);

    double sampleRate_;
    SilenceDetectorEngine::GateSettings settings_;
    bool usable_;
    std::size_t windowLength_ = 1;
    std::size_t frames_ = 0;
    std::vector<float> pendingLeft_, pendingRight_; // the window not yet complete
    std::optional<Run> open_;
    std::vector<Run> closed_;
};
