#pragma once

#include "Platform/Audio/AudioClock.hpp"
#include "SorvikCore/Engine/Live/LiveDecoderPool.hpp"
#include "SorvikCore/Engine/Live/LiveSourceCatalog.hpp"
#include "SorvikCore/Engine/Live/LockFreeRingBuffer.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One scheduled segment of a source file, decoded ahead of playback by the decoder pool and
// handed to the audio thread through a lock-free ring of interleaved stereo frames at the device
// rate. The start is sample-exact: the decoder reaches the first frame by decoding and dropping
// (or, in PCM, by seeking to it exactly), and resampling starts there. A segment far in the future
// holds no file, decoder or buffer until it is within the lookahead of its start, and it lets go
// of them once it has been played out, so a long project costs memory only for what plays soon.
class LiveSegmentStream {
public:
    struct Request {
        std::string path;
        double sourceSeconds = 0;    // where in the source the segment starts
        double remainingSeconds = 0; // how much of the clip is left from there
        double outputRate = 48000;
        std::uint64_t startHostNanoseconds = 0;
        const AudioClock* clock = nullptr; // the device's; outlives the stream
    };
    // The frames a segment plays, from the facts of its source; nothing when it plays none (no
    // rate, or a start at or past the file's end).
    struct Frames {
        std::int64_t firstSourceFrame = 0;
        std::int64_t outputFrameCount = 0; // at the output rate
    };
    static std::optional<Frames> framesFor(const LiveSourceFacts& facts, double sourceSeconds, double remainingSeconds,
                                           double outputRate);
    static constexpr double lookaheadSeconds = 8.0;

    // The catalog learns the source's facts when the pool opens it; the caller submits job().
    LiveSegmentStream(Request request, std::size_t ringFrames, LiveDecoderPool& pool, LiveSourceCatalog& catalog);
    ~LiveSegmentStream();
    LiveSegmentStream(const LiveSegmentStream&) = delete;
    LiveSegmentStream& operator=(const LiveSegmentStream&) = delete;

    // The decoding side, for the pool. Dropped by the pool at its next look once the handle is gone.
    std::shared_ptr<LiveDecoderPool::Job> job() const;

    // Audio thread: the consumer side; none while the segment is not due yet.
    LockFreeRingBuffer<float>* ring() noexcept;
    // Audio thread: the segment has been played out and its ring is never read again.
    void markDrained() noexcept;
    bool isDrained() const noexcept;

    // The decoder has written everything it will (the segment's end, the file's end or an error).
    bool isFinished() const noexcept;
    // The frames the segment plays once its file is open (-1 before): the scheduled count when
    // the source's facts were known, else what the file turned out to hold.
    std::int64_t resolvedFrameCount() const noexcept;
    // Finished without playing anything: the file is missing, unreadable or too short.
    bool isSkipped() const noexcept;
    // Nothing more to wait for now: the decoder is finished, the ring is full, or the segment is
    // not within the lookahead yet. Asked while the ring is not full, the decoder tops it up
    // (it otherwise waits for a quarter of room), so a caller can wait for full buffers.
    bool isPrimed() const noexcept;

private:
    class Decoder;
    std::shared_ptr<Decoder> decoder_;
};
