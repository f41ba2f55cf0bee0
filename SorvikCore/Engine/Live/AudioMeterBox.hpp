#pragma once

#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"
#include "SorvikCore/Models/AudioMeterSnapshot.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// The live meter state shared between the engine (main thread) and the audio taps.
//
// The audio thread owns the K-weighting filters and the loudness history; it publishes each
// buffer's values into the snapshot with a try-lock and skips the publication when the main
// thread holds the lock, so it never waits. The main thread holds the lock only to copy or reset
// the snapshot; a reset is also signalled to the audio thread, which empties its history itself.
// The input peak is an atomic of its own: the capture thread never locks.
class AudioMeterBox {
public:
    // Entries of the loudness history: about 3 s of buffers down to 16 frames at 48 kHz. Smaller
    // buffers drop their oldest entries early rather than allocate.
    static constexpr std::size_t historyCapacity = 9216;

    AudioMeterBox();
    AudioMeterBox(const AudioMeterBox&) = delete;
    AudioMeterBox& operator=(const AudioMeterBox&) = delete;

    // Audio thread: one rendered buffer. `right` may be null for a one-channel buffer.
    void updatePlaybackBuffer(const float* left, const float* right, std::size_t frameCount, double sampleRate) noexcept;
    // Capture thread or main thread.
    void updateInputPeak(double peakDB) noexcept;

    // Main thread.
    void resetPlaybackMeters();
    AudioMeterSnapshot snapshot() const;

    // 20·log10(v), floored at -96 dB, and -96 at or below 0.00001; the floor keeps the level
    // monotonic just above the threshold.
    static double levelDB(float linear) noexcept;
    static double peakOf(const float* samples, std::size_t frameCount) noexcept;

private:
    struct HistoryEntry {
        double energy;
        std::int64_t frames;
    };

    void configure(double sampleRate) noexcept;
    void clearHistory() noexcept;
    void appendHistory(double energy, std::int64_t frames) noexcept;
    void dropOldest() noexcept;

    mutable std::mutex lock_;
    AudioMeterSnapshot snapshot_ = AudioMeterSnapshot::silent();
    std::atomic<std::uint64_t> resetGeneration_{0};
    std::atomic<double> inputPeakDB_{-96.0};

    // Audio thread only.
    DoubleBiquadFilter shelfL_, rlbL_, shelfR_, rlbR_;
    double configuredRate_ = 48000;
    std::unique_ptr<HistoryEntry[]> history_;
    std::size_t historyStart_ = 0;
    std::size_t historyCount_ = 0;
    std::int64_t totalHistoryFrames_ = 0;
    std::uint64_t seenGeneration_ = 0;
};
