#pragma once

#include "SorvikCore/Engine/Live/LockFreeRingBuffer.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

// The writer of one take. The capture callback hands it buffers through append(), which only
// copies them into a lock-free ring; a thread of its own empties the ring into the WAV file and
// rewrites the header every few seconds. The first write failure is kept: nothing more is written
// after it, what is on disk stays a playable file, and finish() reports it.
class LiveRecordingWriter {
public:
    static constexpr double headerUpdateSeconds = 2.0;
    static constexpr double ringSeconds = 8.0;

    struct Result {
        double duration = 0; // seconds of frames that reached the file
        std::optional<std::string> failure;
        // The system's error when the failure was a write (a full disk): nothing after it reached the file.
        std::error_code failureCode;
        // Why the newest sidecar write failed, when it did; the take itself is unharmed.
        std::optional<std::string> placementFailure;
    };

    // Frames may be appended at once; they go to the disk once writeTo() names the file.
    LiveRecordingWriter(double sampleRate, int channelCount);
    ~LiveRecordingWriter();
    LiveRecordingWriter(const LiveRecordingWriter&) = delete;
    LiveRecordingWriter& operator=(const LiveRecordingWriter&) = delete;

    // Capture thread: queues one buffer whose first frame was captured at `hostTime` (device
    // clock, nanoseconds) and returns its channel-0 peak in dB (-96 for an empty buffer). Nothing
    // is queued once finish() has begun.
    double append(const float* interleaved, std::size_t frameCount, std::uint64_t hostTime) noexcept;
    // Whether the input has delivered any frame.
    bool hasCaptured() const noexcept { return firstFrameTime_.load(std::memory_order_acquire) != 0; }
    // When the take's first frame was captured (device clock); nothing before it has. Later
    // buffers may still move it earlier, never later.
    std::optional<std::uint64_t> firstFrameTime() const noexcept;
    // Main thread, once: starts the writer's thread on `file`.
    void writeTo(std::unique_ptr<WAVRecordingFile> file);
    // Main thread: (re)writes the take's sidecar beside `take` on the writer's thread, before
    // the frames that follow reach the disk; only the newest one waiting is written. Its flushes
    // to the disk would otherwise hold the take's start.
    void placeBeside(const std::filesystem::path& take, const SorvikTakeSidecar& placement);
    // Whether a write has failed: the take's file takes nothing more.
    bool hasFailed() const noexcept { return hasFailed_.load(std::memory_order_acquire); }
    // Why the newest sidecar write failed, once no newer one is waiting or being written.
    std::optional<std::string> placementFailure() const;
    // Main thread: writes what is queued, closes the file and returns the take's duration (none
    // without a file).
    Result finish();

private:
    void run(std::stop_token stop);
    void drain(std::vector<float>& chunk);
    // Keeps the first failure: nothing more is written after it.
    void fail(std::string reason, std::error_code code);
    void writePendingPlacement();

    const double sampleRate_;
    const int channelCount_;
    std::unique_ptr<WAVRecordingFile> file_;
    LockFreeRingBuffer<float> ring_;
    std::atomic<bool> accepting_{true};
    std::atomic<std::uint64_t> firstFrameTime_{0};
    // Capture thread only: frames appended so far, dropped ones included.
    std::uint64_t appendedFrames_ = 0;
    std::atomic<std::int64_t> droppedFrames_{0};
    std::atomic<bool> hasFailed_{false};
    mutable std::mutex placementMutex_;
    std::optional<std::pair<std::filesystem::path, SorvikTakeSidecar>> pendingPlacement_;
    // Under placementMutex_: a sidecar write under way, and the newest one's failure.
    bool isPlacing_ = false;
    std::optional<std::string> placementFailure_;
    // The writer thread's; read by finish() after the thread has ended.
    std::optional<std::string> failure_;
    std::error_code failureCode_;
    std::int64_t framesSinceHeader_ = 0;
    std::jthread thread_;
};
