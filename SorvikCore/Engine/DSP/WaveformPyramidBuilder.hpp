#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SorvikCore/Models/WaveformPyramid.hpp"

// The waveform pyramid of a stream fed in blocks of any size: the bins
// AudioDSPEngine::computeWaveformPyramid makes of the whole buffer, to the bit, holding only
// the bins and one unfinished bin per level.
class WaveformPyramidBuilder {
public:
    // A resolution below 2 makes a level of one frame per bin. `expectedFrames`, when known,
    // reserves the bins at once instead of growing them.
    WaveformPyramidBuilder(std::string sourcePath, double sampleRate, const std::vector<int>& resolutions,
                           std::size_t expectedFrames = 0);

    void add(const float* left, const float* right, std::size_t frameCount);
    // The pyramid of everything added; an empty stream has no levels.
    WaveformPyramid finish();

private:
    struct Level {
        std::size_t framesPerBin;
        WaveformPyramidLevel level;
        std::vector<float> pendingLeft, pendingRight; // the frames of the bin not yet complete
    };
    std::string sourcePath_;
    double sampleRate_;
    std::size_t frames_ = 0;
    std::vector<Level> levels_;
};
