#pragma once

#include "Platform/Audio/AudioClock.hpp"
#include "SorvikCore/Engine/LockFreeRingBuffer.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class LiveAudioFileReader;

// One scheduled segment of a source file, decoded ahead of playback on a thread of its own and
// handed to the audio thread through a lock-free ring of interleaved stereo frames at the device
// rate. The start is sample-exact: the decoder decodes and discards up to the first frame, and
// resampling starts there. A segment far in the future sleeps, holding no buffer, until it is
// within the lookahead of its start, so a long project costs memory only for what plays soon.
class LiveSegmentStream {
public:
    struct Request {
        std::string path;
        std::int64_t firstSourceFrame = 0;
        double outputRate = 48000;
        std::int64_t outputFrameCount = 0; // frames at outputRate
        std::uint64_t startHostNanoseconds = 0;
        const AudioClock* clock = nullptr; // the device's; outlives the stream
    };
    static constexpr double lookaheadSeconds = 8.0;

    // Takes over the reader that scheduling opened (positioned at the file's start).
    LiveSegmentStream(Request request, std::unique_ptr<LiveAudioFileReader> reader, std::size_t ringFrames);
    ~LiveSegmentStream();
    LiveSegmentStream(const LiveSegmentStream&) = delete;
    LiveSegmentStream& operator=(const LiveSegmentStream&) = delete;

    // Audio thread: the consumer side; none while the segment is not due yet.
    LockFreeRingBuffer<float>* ring() noexcept { return ring_.load(std::memory_order_acquire); }

    // The decoder has written everything it will (the segment's end, the file's end or an error).
    bool isFinished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // Nothing more to wait for now: the decoder is finished, the ring is full, or the segment is
    // not within the lookahead yet.
    bool isPrimed() const noexcept;

private:
    void run(std::stop_token stop, std::unique_ptr<LiveAudioFileReader> reader);
    std::int64_t nanosecondsUntilDue() const noexcept;
    void waitForRoom(std::stop_token stop, const LockFreeRingBuffer<float>& ring);

    const Request request_;
    const std::size_t ringFrames_;
    std::unique_ptr<LockFreeRingBuffer<float>> ringStorage_;
    std::atomic<LockFreeRingBuffer<float>*> ring_{nullptr};
    std::atomic<bool> finished_{false};
    std::mutex waitMutex_;
    std::condition_variable_any waitCondition_;
    std::jthread thread_;
};
