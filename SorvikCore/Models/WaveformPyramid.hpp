#pragma once

#include "SorvikCore/Models/WaveformPyramidLevel.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A summary of one audio source at several resolutions, finest first.
class WaveformPyramid {
public:
    // Sorts the levels (stable) by samplesPerBin, ascending.
    WaveformPyramid(std::string sourcePath, double sampleRate, std::int64_t totalFrames, double duration,
                    std::vector<WaveformPyramidLevel> levels);

    const std::string& sourcePath() const noexcept { return sourcePath_; }
    double sampleRate() const noexcept { return sampleRate_; }
    std::int64_t totalFrames() const noexcept { return totalFrames_; }
    double duration() const noexcept { return duration_; }
    const std::vector<WaveformPyramidLevel>& levels() const noexcept { return levels_; }

    // The coarsest level whose bins are no wider than one pixel, else the finest;
    // nothing without levels.
    const WaveformPyramidLevel* bestLevel(double forPixelWidth, double visibleDuration) const noexcept;

    bool operator==(const WaveformPyramid&) const = default;

private:
    std::string sourcePath_;
    double sampleRate_;
    std::int64_t totalFrames_;
    double duration_;
    std::vector<WaveformPyramidLevel> levels_;
};
