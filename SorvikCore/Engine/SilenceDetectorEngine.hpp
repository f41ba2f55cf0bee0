#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Finds dead air in decoded audio with a 10 ms RMS gate, maps it onto the timeline and
// cuts it out of a clip in one ripple edit. Pure functions: value in, value out.
namespace SilenceDetectorEngine {

// One silence found by the gate, in seconds from the start of the samples.
struct SilenceSpan {
    double start = 0.0;
    double end = 0.0;
    double averageDB = 0.0; // mean of the windows' dB levels
    bool operator==(const SilenceSpan&) const = default;
};

struct GateSettings {
    double thresholdDB = -42.0;       // a window below this level is silent
    double minSilenceDuration = 0.45; // shorter runs are ignored
    double speechPadding = 0.1;       // silence left beside the speech on each side
};

// The gate over two channels (the shorter one's length counts). One pass, no allocation
// per window; spans come out in ascending time order.
std::vector<SilenceSpan> detectSilenceSpans(std::span<const float> left, std::span<const float> right,
                                            double sampleRate, const GateSettings& settings);

} // namespace SilenceDetectorEngine
