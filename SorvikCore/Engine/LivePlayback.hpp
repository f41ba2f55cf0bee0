#pragma once

#include "SorvikCore/Engine/LiveSegmentStream.hpp"

#include <cstdint>
#include <memory>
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
    };
    struct Track {
        std::size_t slot = 0; // the track chain's mix slot
        std::vector<Segment> segments;
    };

    std::uint64_t hostStartNanoseconds = 0;
    std::vector<Track> tracks;
    std::vector<std::unique_ptr<LiveSegmentStream>> streams;

    // Audio thread: the device frame of the start instant, fixed at the first block that sees it.
    bool isStartResolved = false;
    std::int64_t startFrame = 0;
};
