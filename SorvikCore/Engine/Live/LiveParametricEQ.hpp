#pragma once

#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"

#include <array>
#include <cstddef>

struct MasteringChainSettings;

// One band of the live equaliser as the engine sets it: a parametric (peaking) band with its
// bandwidth in octaves.
struct LiveEQBandSettings {
    float frequencyHz = 1000;
    float gainDB = 0;
    float bandwidthOctaves = 1;
    bool isBypassed = false;

    bool operator==(const LiveEQBandSettings&) const = default;
};

// The ten-band live equaliser's settings, and the filters designed from them for one rate.
struct LiveEQSettings {
    static constexpr std::size_t bandCount = 10;

    bool isBypassed = false;
    std::array<LiveEQBandSettings, bandCount> bands{};

    // Parametric bands at the standard frequencies, one octave wide, 0 dB, none bypassed.
    static LiveEQSettings defaults();
    // The live subset of a mastering chain: the list's positions select the bands; entries past
    // the tenth are ignored and bands without an entry keep their values.
    void apply(const MasteringChainSettings& settings);
    // Octaves for a band's Q: 1.4 / Q, at least a quarter octave; below Q 0.3 the width at 0.3.
    static float bandwidthOctaves(double qFactor) noexcept;

    bool operator==(const LiveEQSettings&) const = default;
};

// Peaking sections designed for one sample rate, ready for the audio thread.
struct LiveEQDesign {
    bool isBypassed = false;
    std::array<DoubleBiquadFilter, LiveEQSettings::bandCount> bands{};

    static LiveEQDesign design(const LiveEQSettings& settings, double sampleRate);
};

// The equaliser node: two channels of filter state (audio thread only) running the design in
// force. A new design keeps the state of bands that stay active.
class LiveParametricEQ {
public:
    void process(float* left, float* right, std::size_t frameCount, const LiveEQDesign& design) noexcept;

private:
    void adopt(const LiveEQDesign& design) noexcept;

    const LiveEQDesign* adopted_ = nullptr;
    std::array<DoubleBiquadFilter, LiveEQSettings::bandCount> left_{};
    std::array<DoubleBiquadFilter, LiveEQSettings::bandCount> right_{};
};
