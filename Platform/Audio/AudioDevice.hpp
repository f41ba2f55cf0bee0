#pragma once

#include "Platform/Audio/AudioClock.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The sample rate and channel count of one direction of a device; channelCount 0 means the
// device has no such direction.
struct AudioStreamFormat {
    double sampleRate = 0;
    int channelCount = 0;

    bool isUsable() const noexcept { return channelCount > 0 && sampleRate >= 8000; }
};

// Called on the device's audio thread for every buffer. `interleaved` holds frameCount frames of
// channelCount samples; hostTimeNanoseconds is the device clock's time at which the buffer's
// first frame is heard (output) or was captured (input).
using AudioRenderCallback =
    std::function<void(float* interleaved, std::size_t frameCount, int channelCount, std::uint64_t hostTimeNanoseconds)>;
using AudioCaptureCallback = std::function<void(
    const float* interleaved, std::size_t frameCount, int channelCount, std::uint64_t hostTimeNanoseconds)>;

// One sound card (or a stand-in): an output stream, an input stream and the clock both run on.
// Start and stop are called from one controlling thread; the callbacks run on audio threads.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual std::string name() const = 0;
    virtual AudioStreamFormat outputFormat() const = 0;
    virtual AudioStreamFormat inputFormat() const = 0;
    virtual const AudioClock& clock() const noexcept = 0;

    // Both throw AudioDeviceError when the stream cannot be opened or started.
    virtual void startOutput(AudioRenderCallback callback) = 0;
    virtual void startInput(AudioCaptureCallback callback) = 0;
    // Both return once the callback can no longer run.
    virtual void stopOutput() = 0;
    virtual void stopInput() = 0;
    virtual bool isOutputRunning() const = 0;
    virtual bool isInputRunning() const = 0;
};
