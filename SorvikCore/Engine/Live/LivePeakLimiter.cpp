/*
 * Scales both channels by one shared gain that persists across blocks; prepare() sets its release
 * rate beforehand.
 */
#include "SorvikCore/Engine/Live/LivePeakLimiter.hpp"

#include <algorithm>
#include <cmath>

void LivePeakLimiter::prepare(double sampleRate) noexcept {
    releaseCoefficient_ = static_cast<float>(std::exp(-1.0 / (releaseSeconds * std::max(sampleRate, 8000.0))));
    reset();
}

void LivePeakLimiter::process(float* left, float* right, std::size_t frameCount) noexcept {
    float gain = gain_;
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        const float peak = std::max(std::fabs(left[frame]), std::fabs(right[frame]));
        const float wanted = peak > ceiling ? ceiling / peak : 1.0f;
        // Release approaches the wanted gain from below, so it never overshoots it. A peak of 2.0
        // drops the gain to about 0.494 at once.
        gain = wanted < gain ? wanted : wanted + (gain - wanted) * releaseCoefficient_;
        left[frame] *= gain;
        right[frame] *= gain;
    }
    gain_ = gain;
}
