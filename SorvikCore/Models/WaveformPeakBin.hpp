#pragma once

// Lowest and highest sample value and the RMS of one bin of a waveform summary.
struct WaveformPeakBin {
    float min;
    float max;
    float rms;

    bool operator==(const WaveformPeakBin&) const = default;
};
