#pragma once

#include "SorvikCore/Models/WaveformPeakBin.hpp"

#include <cstdint>
#include <vector>

// One resolution of a waveform summary: how many source frames a bin covers, and the bins in time order.
struct WaveformPyramidLevel {
    std::int64_t samplesPerBin;
    std::vector<WaveformPeakBin> bins;

    bool operator==(const WaveformPyramidLevel&) const = default;
};
