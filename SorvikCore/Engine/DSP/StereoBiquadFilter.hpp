#pragma once

#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"

// One DoubleBiquadFilter design run on both channels at once, the left in the first 64-bit
// lane and the right in the second. Each lane performs exactly the operations of
// DoubleBiquadFilter::process (the same step function), so the results are the same to the
// bit; the two recursions just share one instruction stream.
struct StereoBiquadFilter {
    using SamplePair = double __attribute__((vector_size(16)));

    SamplePair b0, b1, b2, a1, a2;
    SamplePair z1 = {0.0, 0.0};
    SamplePair z2 = {0.0, 0.0};
    bool isBypassed;

    explicit StereoBiquadFilter(const DoubleBiquadFilter& section) noexcept
        : b0{section.b0, section.b0}, b1{section.b1, section.b1}, b2{section.b2, section.b2},
          a1{section.a1, section.a1}, a2{section.a2, section.a2}, isBypassed(section.isBypassed) {}

    SamplePair process(SamplePair x) noexcept {
        if (isBypassed) return x;
        return DoubleBiquadFilter::transposedDirectFormII(x, b0, b1, b2, a1, a2, z1, z2);
    }
};
