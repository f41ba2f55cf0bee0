#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SorvikCore/Engine/DSP/StereoBiquadFilter.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"

class StereoBlockPipeline;

// BS.1770-4 loudness of a stereo stream fed in blocks of any size (ITU-R BS.1770-4, EBU R 128
// gating): the one measurement behind AudioDSPEngine::measureLoudness, so a file measured as
// it is decoded gives the same figures, to the bit, as the whole buffer. Its memory grows only
// by one number a 100 ms hop (the block's mean square, which the gating needs), never with its
// samples.
//
// The running sum of K-weighted squares is kept only where a 400 ms block or a 3 s window
// starts or ends; the sums of squares for the RMS run in eight lanes by the frame's index; the
// true-peak scan skips only gaps whose interpolation cannot exceed the peak found so far, so
// no result depends on where the blocks are cut.
class LoudnessMeter {
public:
    // `withLevels` false: only the gated loudness (integrated, short-term, momentary).
    explicit LoudnessMeter(double sampleRate, bool withLevels = true);

    void add(const float* left, const float* right, std::size_t frameCount);
    // The meter's three parts as steps of a pipeline, each on a thread of its own: the gated
    // loudness and the levels of each channel (only the loudness without levels). They take the
    // same blocks in the same order as add() would; the meter must outlive the pipeline's run.
    void addTo(StereoBlockPipeline& pipeline);

    std::size_t frameCount() const noexcept { return frames_; }
    LoudnessMeasurement measurement() const;
    double integratedLUFS() const;

    // The four-times oversampled peak estimate of one channel, as a linear magnitude.
    static double truePeakOf(const float* samples, std::size_t count);
    // The largest sample magnitude of one channel, ignoring values that are not numbers.
    static float samplePeakOf(const float* samples, std::size_t count);

private:
    struct GatedLoudness {
        double integrated, shortTerm, momentary;
    };
    // Peak, sum of squares and true-peak state of one channel.
    struct ChannelLevels {
        std::size_t frames = 0; // taken so far
        float peak = 0.0f;
        std::array<double, 8> squareLanes{};
        std::array<float, 8> pendingGroup{}; // the samples of an unfinished group of eight
        std::size_t pendingCount = 0;
        double truePeak = 0.0;
        std::array<float, 3> history{}; // the last three samples, for gaps across blocks
        std::vector<float> window;      // history followed by the block: reused storage
        void add(const float* samples, std::size_t count);
        double squares() const;
    };

    // The gated loudness's part of add().
    void addLoudness(const float* left, const float* right, std::size_t count);
    void accumulate(const float* left, const float* right, std::size_t count);
    void record(std::size_t position, double sum);
    GatedLoudness gatedLoudness() const;

    double sampleRate_;
    bool withLevels_;
    std::size_t block_, hop_, window_;
    std::size_t frames_ = 0;
    StereoBiquadFilter shelf_, highPass_;
    double sum_ = 0.0;
    // The running sum where each block or window still open started (block k starts at k hops),
    // oldest first; a start is dropped once its block and window have ended.
    std::vector<double> openStarts_;
    std::size_t firstOpenStart_ = 0; // the number of the oldest start kept
    std::size_t startCount_ = 0, blockEndCount_ = 0, windowEndCount_ = 0;
    // What the gating needs: one mean square per block (8 bytes a hop); the largest momentary
    // and short-term mean squares.
    std::vector<double> blockMeanSquares_;
    double largestWindowMeanSquare_ = -1.0;
    double largestBlockLUFS_ = -70.0;
    ChannelLevels left_, right_;
};
