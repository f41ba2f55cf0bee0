#pragma once

#include <cstddef>

// The live master limiter: a stereo-linked peak limiter with instant attack, so no sample
// leaves above the ceiling, and a smooth release. No lookahead, so it adds no latency.
class LivePeakLimiter {
public:
    static constexpr float ceiling = 0.98855309f; // -0.1 dBFS
    static constexpr double releaseSeconds = 0.05;

    void prepare(double sampleRate) noexcept;
    void reset() noexcept { gain_ = 1.0f; }
    void process(float* left, float* right, std::size_t frameCount) noexcept;

private:
    float gain_ = 1.0f;
    float releaseCoefficient_ = 0.0f;
};
