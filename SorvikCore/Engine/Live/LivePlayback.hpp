#pragma once

#include "SorvikCore/Engine/Live/LiveSegmentStream.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Everything one play scheduled, against one host start instant. Built on the main thread and
// then read by the audio thread; the fields marked as the audio thread's are written only there.
struct LivePlayback {
    struct Segment {
        std::int64_t delayFrames = 0; // device frames from the start instant
        std::int64_t frameCount = 0;  // device frames
        float gain = 1.0f;            // the clip's own gain
        LiveSegmentStream* stream = nullptr;
        std::int64_t ringPosition = 0; // audio thread: frames taken from the ring so far
        bool isDrained = false;        // audio thread: played out, its ring never read again
    };
    struct Track {
        std::size_t slot = 0; // the track chain's mix slot
        std::vector<Segment> segments;
    };

    std::uint64_t hostStartNanoseconds = 0;
    // Device frames from the start frame to the end of the pass (the last clip's end), where a
    // pass that follows this one starts. The main thread may shorten it before the end is heard,
    // once sources unknown at scheduling turn out not to play.
    std::atomic<std::int64_t> passFrames{0};
    // Main thread only: the timeline span the pass plays.
    double timelineStart = 0;
    double timelineEnd = 0;
    // Main thread only: the latest clip end whose source was known to play, and the clips whose
    // sources were not known yet when scheduled (an index into streams and the clip's end).
    double knownEnd = 0;
    struct UnresolvedEnd {
        std::size_t stream = 0;
        std::string path;
        double sourceSeconds = 0;
        double remainingSeconds = 0;
        double clipEnd = 0;
    };
    std::vector<UnresolvedEnd> unresolvedEnds;
    std::vector<Track> tracks;
    std::vector<std::unique_ptr<LiveSegmentStream>> streams;

    // Audio thread: the device frame everything is aligned to. It is fixed when the device
    // renders: at the scheduled instant when the device reaches it in time, otherwise (a device
    // that started late, or hears its blocks further ahead) at the first block it renders once
    // the segments due at the start have audio, so nothing is skipped.
    bool isStartResolved = false;
    std::int64_t startFrame = 0;
    std::int64_t deferredFrames = 0; // rendered while waiting for the first segments' audio
    // Audio thread: the playback that replaced this one has started, so it is heard no more.
    bool isSuperseded = false;

    // Written by the audio thread at every block once the start is fixed, read by the
    // transport: the device-clock time at which startFrame is heard, as the latest block's
    // output time implies it (0 before the start), and the frames rendered from startFrame on.
    // The position runs from the first and never passes the second, so a device that stalls
    // holds the playhead instead of running past what it played. The first also tells the main
    // thread that the playback has started.
    std::atomic<std::uint64_t> heardStartNanoseconds{0};
    std::atomic<std::int64_t> renderedFrames{0};

    bool hasStarted() const noexcept { return heardStartNanoseconds.load(std::memory_order_acquire) != 0; }
};
