/*
 * Builds stereo sample buffers whose channels start out equally long and whose rate is at least
 * the floor, and derives frame count and duration from the fields as they stand, since callers may
 * change them later.
 */
#include "SorvikCore/Models/StereoPCMBuffer.hpp"

#include <algorithm>
#include <utility>

double StereoPCMBuffer::flooredSampleRate(double sampleRate) noexcept {
    // Written so that a rate that is not a number also ends at the floor.
    return sampleRate > minimumSampleRate ? sampleRate : minimumSampleRate;
}

StereoPCMBuffer::StereoPCMBuffer(std::vector<float> leftSamples, std::vector<float> rightSamples,
                                 double rate)
    : left(std::move(leftSamples)), right(std::move(rightSamples)), sampleRate(flooredSampleRate(rate)) {
    const std::size_t frames = std::min(left.size(), right.size());
    left.resize(frames);
    right.resize(frames);
}

// left copies mono before right moves it; this rests on left being declared first, since members
// are initialised in declaration order.
StereoPCMBuffer::StereoPCMBuffer(std::vector<float> mono, double rate)
    : left(mono), right(std::move(mono)), sampleRate(flooredSampleRate(rate)) {}

std::size_t StereoPCMBuffer::frameCount() const noexcept { return std::min(left.size(), right.size()); }

double StereoPCMBuffer::duration() const noexcept {
    if (!(sampleRate > 0.0)) return 0.0;
    return static_cast<double>(frameCount()) / sampleRate;
}
