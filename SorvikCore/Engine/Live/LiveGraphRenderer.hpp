#pragma once

#include "SorvikCore/Engine/Live/AudioMeterBox.hpp"
#include "SorvikCore/Engine/Live/LiveGraphSnapshot.hpp"
#include "SorvikCore/Engine/Live/LivePeakLimiter.hpp"
#include "SorvikCore/Engine/Live/LockFreeRingBuffer.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The live graph as the audio callback walks it: track players into their chains, the
// sub-master, equaliser, limiter, effect slot, main mix, meter tap and output.
//
// Prepared once for a rate and a block size; render() allocates nothing, takes no lock and
// frees nothing. The main thread publishes snapshots; the audio thread picks up the newest at a
// block boundary and hands the one it leaves back through a queue, so it is freed on the main
// thread (collectRetired()).
class LiveGraphRenderer {
public:
    static constexpr std::size_t blockFrames = 1024;
    // How long a start waits for its first segments' decoders before it plays what there is.
    static constexpr double maximumStartWaitSeconds = 2.0;

    LiveGraphRenderer(double sampleRate, AudioMeterBox& meters);
    ~LiveGraphRenderer();
    LiveGraphRenderer(const LiveGraphRenderer&) = delete;
    LiveGraphRenderer& operator=(const LiveGraphRenderer&) = delete;

    double sampleRate() const noexcept { return sampleRate_; }

    // Main thread.
    void publish(std::unique_ptr<LiveGraphSnapshot> snapshot);
    void collectRetired();

    // Audio thread: fills `interleaved` (frameCount frames of channelCount samples).
    void render(float* interleaved, std::size_t frameCount, int channelCount, std::uint64_t hostTimeNanoseconds) noexcept;

private:
    void adoptPending() noexcept;
    void renderBlock(float* interleaved, std::size_t frameCount, int channelCount) noexcept;
    void renderPlaybacks(std::size_t frameCount) noexcept;
    // Renders the playback's frames from `from` to `to` (device frames within the block).
    void renderPlayback(LivePlayback& playback, std::int64_t from, std::int64_t to) noexcept;
    bool resolveStart(LivePlayback& playback, std::size_t frameCount) noexcept;
    bool startAt(LivePlayback& playback, std::int64_t frame, std::size_t frameCount) noexcept;
    void publishHeardPosition(LivePlayback& playback, std::int64_t renderedEnd) noexcept;
    static bool areFirstSegmentsReady(const LivePlayback& playback, std::size_t framesFromStart) noexcept;

    const double sampleRate_;
    AudioMeterBox& meters_;
    LivePeakLimiter limiter_;
    LiveParametricEQ equalizer_;

    std::atomic<LiveGraphSnapshot*> pending_{nullptr};
    LockFreeRingBuffer<LiveGraphSnapshot*> retired_{256};
    LiveGraphSnapshot* current_ = nullptr;

    // Audio thread only.
    std::int64_t blockStartFrame_ = 0;
    std::uint64_t blockHostTime_ = 0;
    bool wasLimiterBypassed_ = true;
    std::vector<float> left_, right_, segment_;
};
