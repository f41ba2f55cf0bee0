#pragma once

#include <cstddef>
#include <vector>

// Two channels of 32-bit float samples with a sample rate: the in-memory audio of all
// offline work. Full scale is -1.0 to +1.0.
struct StereoPCMBuffer {
    // The lowest rate a constructor stores; lower or non-numeric rates are raised to it.
    static constexpr double minimumSampleRate = 8000.0;

    std::vector<float> left;
    std::vector<float> right;
    double sampleRate = minimumSampleRate;

    StereoPCMBuffer() = default;
    // The longer channel is cut to the shorter one's length by keeping its first samples.
    StereoPCMBuffer(std::vector<float> left, std::vector<float> right, double sampleRate);
    // Both channels get the same samples.
    StereoPCMBuffer(std::vector<float> mono, double sampleRate);

    // The smaller channel length: the fields may be set unevenly after construction.
    std::size_t frameCount() const noexcept;
    // Seconds; 0 when the rate is not positive (or not a number).
    double duration() const noexcept;

    static double flooredSampleRate(double sampleRate) noexcept;
};
