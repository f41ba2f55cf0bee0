#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A running LV2 effect with stereo in and out: control inputs at their defaults, mono ports fed
// the average of both sides (and copied to both on output). Created and destroyed off the audio
// thread; process() is real-time safe as far as the plugin is.
class LV2EffectInstance {
public:
    // Throws LV2EffectError when the plugin is missing, unsupported or fails to instantiate.
    LV2EffectInstance(const std::string& pluginURI, double sampleRate, std::size_t maximumBlockFrames);
    ~LV2EffectInstance();
    LV2EffectInstance(const LV2EffectInstance&) = delete;
    LV2EffectInstance& operator=(const LV2EffectInstance&) = delete;

    // frameCount must not exceed the maximum block given at creation.
    void process(float* left, float* right, std::size_t frameCount) noexcept;

    struct State;

private:
    std::unique_ptr<State> state_;
};

class LV2EffectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
