#pragma once

#include "Platform/Audio/AudioDevice.hpp"
#include "Platform/Audio/ManualAudioClock.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A device without hardware. Manual mode: nothing runs until render() or capture() is called,
// and rendering advances the manual clock by exactly the frames rendered, so playback is
// deterministic. Real-time mode: while a stream runs, a thread of its own paces blocks against
// the steady clock, so the application runs on a machine without sound hardware.
class NullAudioDevice final : public AudioDevice {
public:
    struct Options {
        AudioStreamFormat output{48000, 2};
        AudioStreamFormat input{48000, 1};
        std::size_t blockFrames = 512;
        // What sound servers do: the first callback comes this long after the output starts
        // (the blocks before it are silent), and each block is heard this long after it is
        // rendered (the host time handed to the callback lies that far ahead of the clock).
        double startupDelaySeconds = 0;
        double outputLatencySeconds = 0;
    };
    // Fills `interleaved` with frameCount frames of channelCount samples; firstFrame counts the
    // frames captured before this block.
    using InputSignal =
        std::function<void(float* interleaved, std::size_t frameCount, int channelCount, std::int64_t firstFrame)>;

    static std::unique_ptr<NullAudioDevice> manual(Options options, std::shared_ptr<ManualAudioClock> clock);
    static std::unique_ptr<NullAudioDevice> realTime(Options options);
    ~NullAudioDevice() override;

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

    // Manual mode: renders frameCount frames in blocks of at most blockFrames, advancing the
    // clock after each block, and appends the output (interleaved) to `output` when given.
    // Silence is produced while the output is stopped.
    void render(std::size_t frameCount, std::vector<float>* output = nullptr);
    // Manual mode: captures frameCount frames from the input signal in blocks.
    void capture(std::size_t frameCount);

    void setInputSignal(InputSignal signal);
    // The next start of that direction fails with this reason (to test failure handling).
    void failNextOutputStart(std::string reason);
    void failNextInputStart(std::string reason);

private:
    NullAudioDevice(Options options, std::shared_ptr<ManualAudioClock> clock, bool realTime);
    void renderBlock(std::size_t frameCount, std::vector<float>* output);
    void captureBlock(std::size_t frameCount);
    void runRealTime(std::stop_token stop);
    void updatePacer();

    const Options options_;
    const std::shared_ptr<ManualAudioClock> manualClock_;
    const bool realTime_;

    // Guards the callbacks against start and stop; the pumping thread holds it per block.
    mutable std::mutex streamMutex_;
    AudioRenderCallback renderCallback_;
    AudioCaptureCallback captureCallback_;
    InputSignal inputSignal_;
    std::optional<std::string> outputStartFailure_;
    std::optional<std::string> inputStartFailure_;
    std::vector<float> outputScratch_;
    std::vector<float> inputScratch_;
    std::int64_t capturedFrames_ = 0;
    std::uint64_t renderedFrames_ = 0;
    std::uint64_t outputStartNanoseconds_ = 0;
    std::jthread pacer_;
};
