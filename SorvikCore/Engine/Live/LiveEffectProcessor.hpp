#pragma once

#include <cstddef>

// An effect in the master slot, prepared off the audio thread for the graph's rate and block
// size. process() runs on the audio thread in place and must not allocate, lock or do I/O.
class LiveEffectProcessor {
public:
    virtual ~LiveEffectProcessor() = default;
    virtual void process(float* left, float* right, std::size_t frameCount) noexcept = 0;
};
