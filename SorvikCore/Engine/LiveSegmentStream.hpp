#pragma once

#include "SorvikCore/Engine/LockFreeRingBuffer.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class LiveAudioFileReader;

// One scheduled segment of a source file, decoded ahead of playback on a thread of its own and
// handed to the audio thread through a lock-free ring of interleaved stereo frames at the device
// rate. The start is sample-exact: the decoder decodes and discards up to the first frame, and
// resampling starts there.
class LiveSegmentStream {
public:
    struct Request {
        std::string path;
        std::int64_t firstSourceFrame = 0;
        double outputRate = 48000;
        std::int64_t outputFrameCount = 0; // frames at outputRate
    };

    // Takes over the reader that scheduling opened (positioned at the file's start).
    LiveSegmentStream(Request request, std::unique_ptr<LiveAudioFileReader> reader, std::size_t ringFrames);
    ~LiveSegmentStream();
    LiveSegmentStream(const LiveSegmentStream&) = delete;
    LiveSegmentStream& operator=(const LiveSegmentStream&) = delete;

    // Audio thread: the consumer side.
    LockFreeRingBuffer<float>& ring() noexcept { return ring_; }

    // The decoder has written everything it will (the segment's end, the file's end or an error).
    bool isFinished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // Nothing more to wait for now: the ring is full or the decoder is finished.
    bool isPrimed() const noexcept { return isFinished() || ring_.writableCount() < 2 * 1024; }

private:
    void run(std::stop_token stop, std::unique_ptr<LiveAudioFileReader> reader);

    const Request request_;
    LockFreeRingBuffer<float> ring_;
    std::atomic<bool> finished_{false};
    std::jthread thread_;
};
