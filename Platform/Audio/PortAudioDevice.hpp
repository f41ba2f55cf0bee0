#pragma once

#include "Platform/Audio/AudioDevice.hpp"

#include <memory>
#include <mutex>

// The default output and input devices of the host API PortAudio picks, as 32-bit float
// interleaved streams. Host times are on the steady clock.
class PortAudioDevice final : public AudioDevice {
public:
    // Throws AudioDeviceError when PortAudio finds no usable default output device.
    static std::unique_ptr<PortAudioDevice> openDefault();
    ~PortAudioDevice() override;

    std::string name() const override;
    AudioStreamFormat outputFormat() const override;
    AudioStreamFormat inputFormat() const override;
    const AudioClock& clock() const noexcept override;
    void startOutput(AudioRenderCallback callback) override;
    void startInput(AudioCaptureCallback callback) override;
    void stopOutput() override;
    void stopInput() override;
    bool isOutputRunning() const override;
    bool isInputRunning() const override;

    struct Stream;

private:
    PortAudioDevice();

    std::shared_ptr<void> library_;
    std::string name_;
    AudioStreamFormat output_;
    AudioStreamFormat input_;
    int outputDevice_ = -1;
    int inputDevice_ = -1;
    mutable std::mutex mutex_;
    std::unique_ptr<Stream> outputStream_;
    std::unique_ptr<Stream> inputStream_;
};
