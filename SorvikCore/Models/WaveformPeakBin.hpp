#pragma once

#include <nlohmann/json.hpp>

// Lowest and highest sample value and the RMS of one bin of a waveform summary.
struct WaveformPeakBin {
    float min;
    float max;
    float rms;

    bool operator==(const WaveformPeakBin&) const = default;

    // No stored format holds it; the object form serves tools and tests. Every key
    // is required on reading.
    nlohmann::json toJSON() const;
    static WaveformPeakBin fromJSON(const nlohmann::json& object);
};
