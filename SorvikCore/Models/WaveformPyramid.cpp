/*
 * Holds the resolutions of a waveform summary in ascending bin size and picks the one to draw for
 * a given zoom; the choice depends on the order the constructor sets up.
 */
#include "SorvikCore/Models/WaveformPyramid.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

WaveformPyramid::WaveformPyramid(std::string sourcePath, double sampleRate, std::int64_t totalFrames,
                                 double duration, std::vector<WaveformPyramidLevel> levels)
    : sourcePath_(std::move(sourcePath)),
      sampleRate_(sampleRate),
      totalFrames_(totalFrames),
      duration_(duration),
      levels_(std::move(levels)) {
    std::stable_sort(levels_.begin(), levels_.end(),
                     [](const WaveformPyramidLevel& left, const WaveformPyramidLevel& right) {
                         return left.samplesPerBin < right.samplesPerBin;
                     });
}

const WaveformPyramidLevel* WaveformPyramid::bestLevel(double forPixelWidth, double visibleDuration) const noexcept {
    if (levels_.empty()) {
        return nullptr;
    }
    const double pixelWidth = forPixelWidth >= 16 ? forPixelWidth : 16;
    // 10 s at 48,000 Hz over 1,000 pixels wants 480 samples a pixel, so of bins of 256 and 512 the
    // 256 level is chosen.
    double wantedSamplesPerPixel = visibleDuration * sampleRate_ / pixelWidth;
    if (std::isnan(wantedSamplesPerPixel) || wantedSamplesPerPixel < 1) {
        wantedSamplesPerPixel = 1;
    }
    const WaveformPyramidLevel* chosen = &levels_.front();
    for (const WaveformPyramidLevel& level : levels_) {
        // The sort makes every later level at least as coarse, so the search can stop. If even the
        // first is too coarse, it stays chosen.
        if (static_cast<double>(level.samplesPerBin) > wantedSamplesPerPixel) {
            break;
        }
        chosen = &level;
    }
    return chosen;
}
