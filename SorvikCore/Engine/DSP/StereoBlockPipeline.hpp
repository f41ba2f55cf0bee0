#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "SorvikCore/Engine/DSP/StereoBiquadFilter.hpp"

// A stereo stream processed in blocks by a row of steps, each step on a thread of its own, so the
// steps work side by side on successive blocks while every step still sees every frame in stream
// order, exactly as one thread running them one after the other would: the result cannot depend
// on the threads. A step that keeps no state from block to block may run on several threads at
// once; the next step still takes the blocks in their order. The blocks come from a fixed set,
// so a run's memory never grows with the stream's length.
class StereoBlockPipeline {
public:
    struct Block {
        std::size_t index = 0;      // the block's place in the stream, from 0
        std::size_t frameCount = 0; // at most the pipeline's blockFrames
        std::vector<float> left, right;
        // Room for what one stage hands the next part of itself in 64 bits: the samples of both
        // channels, a side-chain signal of both, and one value per frame.
        std::vector<StereoBiquadFilter::SamplePair> wide;
        std::vector<StereoBiquadFilter::SamplePair> sidechain;
        std::vector<double> scratch;
    };
    using Step = std::function<void(Block& block)>;

    explicit StereoBlockPipeline(std::size_t blockFrames);

    std::size_t blockFrames() const noexcept { return blockFrames_; }

    // Steps run in the order they are added. `threads` above 1 only for a step without state.
    void add(Step step, std::size_t threads = 1);

    // `produce` fills each block in turn with up to blockFrames frames (on a thread of its own)
    // and answers false once the stream has ended; the steps process the blocks; `consume` takes
    // each processed block in order, on the calling thread. The first failure anywhere ends the
    // run: it is thrown here once every thread has stopped. A pipeline can run again.
    void run(const std::function<bool(Block& block)>& produce, const std::function<void(Block& block)>& consume);

private:
    struct StepEntry {
        Step step;
        std::size_t threads;
    };
    std::size_t blockFrames_;
    std::vector<StepEntry> steps_;
};
