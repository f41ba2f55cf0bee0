#pragma once

#include "SorvikCore/Engine/Live/LockFreeRingBuffer.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    };

    // A held writer keeps nothing until keepFrom() names where the take begins.
    LiveRecordingWriter(std::unique_ptr<WAVRecordingFile> file, double sampleRate, int channelCount,
                        bool isHeld = false);
    ~LiveRecordingWriter();
    LiveRecordingWriter(const LiveRecordingWriter&) = delete;
    LiveRecordingWriter& operator=(const LiveRecordingWriter&) = delete;

    // Capture thread: queues one buffer whose first frame was captured at `hostTime` (device
    // clock, nanoseconds) and returns its channel-0 peak in dB (-96 for an empty buffer). Nothing
    // is queued once finish() has begun, nor, in a held writer, before the keepFrom() time.
    double append(const float* interleaved, std::size_t frameCount, std::uint64_t hostTime) noexcept;
    // Main thread: the take begins with the first frame captured at or after `hostTime`.
    void keepFrom(std::uint64_t hostTime) noexcept;
    // Whether the input has delivered any frame (kept or not).
    bool hasCaptured() const noexcept { return hasCaptured_.load(std::memory_order_acquire); }
    // Main thread: writes what is queued, closes the file and returns the take's duration.
    Result finish();

private:
    void run(std::stop_token stop);
    void drain(std::vector<float>& chunk);

    const double sampleRate_;
    const int channelCount_;
    std::unique_ptr<WAVRecordingFile> file_;
    LockFreeRingBuffer<float> ring_;
    std::atomic<bool> accepting_{true};
    static constexpr std::uint64_t held = UINT64_MAX;
    std::atomic<std::uint64_t> keepFrom_;
    std::atomic<bool> hasCaptured_{false};
    std::atomic<std::int64_t> droppedFrames_{0};
    // The writer thread's; read by finish() after the thread has ended.
    std::optional<std::string> failure_;
    std::int64_t framesSinceHeader_ = 0;
    std::jthread thread_;
};
