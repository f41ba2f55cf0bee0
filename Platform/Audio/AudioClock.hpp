#pragma once

#include <cstdint>

// A monotonic clock in nanoseconds. The live engine reads host and media time through it, so
// tests and the null device can drive time by hand.
class AudioClock {
public:
    virtual ~AudioClock() = default;
    virtual std::uint64_t nowNanoseconds() const noexcept = 0;

    double nowSeconds() const noexcept { return static_cast<double>(nowNanoseconds()) * 1e-9; }
};
