#pragma once

#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"
#include "SorvikCore/Engine/Live/LiveParametricEQ.hpp"
#include "SorvikCore/Engine/Live/LivePlayback.hpp"

#include <memory>
#include <vector>

// The prepared values of the live graph. The engine builds a new snapshot for every change and
// swaps it in whole; the audio thread never sees a snapshot being edited.
struct LiveGraphSnapshot {
    // Left and right gain of one track chain: volume (0 when muted or outside a solo) with pan.
    struct TrackGain {
        float left = 1.0f;
        float right = 1.0f;
    };

    LiveEQDesign equalizer;
    bool isLimiterBypassed = false;
    std::vector<TrackGain> trackGains; // indexed by chain slot
    // The running playback. Across a seek or a restart the one it replaces plays on until it has
    // started (`outgoing`), and the next pass of a loop starts the frame it ends (`next`), so
    // the output never falls silent in between.
    std::shared_ptr<LivePlayback> outgoing;
    std::shared_ptr<LivePlayback> playback;
    std::shared_ptr<LivePlayback> next;
    std::shared_ptr<LiveEffectProcessor> effect;
    bool isMeterTapInstalled = false;
};
