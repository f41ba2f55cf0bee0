/*
 * Drives the audio callbacks without hardware, through renderBlock() and captureBlock(). In manual
 * mode render() and capture() call them; in real-time mode a pacing thread does, started and
 * stopped by updatePacer() after each stream change. A stream counts as running while its callback
 * is set. The callbacks run with streamMutex_ held, so they must not start, stop or query the
 * device themselves.
 */
#include "Platform/Audio/NullAudioDevice.hpp"

#include "Platform/Audio/AudioDeviceError.hpp"
#include "Platform/Audio/SteadyAudioClock.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Negative and non-finite durations count as zero; 0.02 seconds gives 20,000,000.
std::uint64_t nanosecondsOf(double seconds) {
    return seconds > 0 && std::isfinite(seconds) ? static_cast<std::uint64_t>(std::llround(seconds * 1e9)) : 0;
}

} // namespace

std::unique_ptr<NullAudioDevice> NullAudioDevice::manual(Options options, std::shared_ptr<ManualAudioClock> clock) {
    return std::unique_ptr<NullAudioDevice>(new NullAudioDevice(options, std::move(clock), false));
}

std::unique_ptr<NullAudioDevice> NullAudioDevice::realTime(Options options) {
    return std::unique_ptr<NullAudioDevice>(new NullAudioDevice(options, nullptr, true));
}

NullAudioDevice::NullAudioDevice(Options options, std::shared_ptr<ManualAudioClock> clock, bool realTime)
    : options_(options), manualClock_(std::move(clock)), realTime_(realTime) {
    if (options_.blockFrames == 0) {
        const_cast<Options&>(options_).blockFrames = 512;
    }
    if (!realTime_ && !manualClock_) {
        throw AudioDeviceError("A manual null device needs a clock");
    }
    // The buffers are sized once for a single block, so the block methods must not be given more
    // than blockFrames. A direction without channels still gets one, which lets render() produce
    // silence for it.
    outputScratch_.resize(options_.blockFrames * static_cast<std::size_t>(std::max(options_.output.channelCount, 1)));
    inputScratch_.resize(options_.blockFrames * static_cast<std::size_t>(std::max(options_.input.channelCount, 1)));
}

NullAudioDevice::~NullAudioDevice() {
    // Assigning an empty thread requests a stop and joins the old one, so the loop has ended
    // before the members it uses are destroyed.
    pacer_ = {};
}

std::string NullAudioDevice::name() const { return "Null audio device"; }
AudioStreamFormat NullAudioDevice::outputFormat() const { return options_.output; }
AudioStreamFormat NullAudioDevice::inputFormat() const { return options_.input; }

const AudioClock& NullAudioDevice::clock() const noexcept {
    if (manualClock_) {
        return *manualClock_;
    }
    return SteadyAudioClock::shared();
}

void NullAudioDevice::startOutput(AudioRenderCallback callback) {
    {
        std::lock_guard lock(streamMutex_);
        if (outputStartFailure_) {
            const std::string reason = *outputStartFailure_;
            // Cleared before throwing, so just one start fails and a retry can succeed. The
            // existing callback is left as it was.
            outputStartFailure_.reset();
            throw AudioDeviceError(reason);
        }
        if (options_.output.channelCount <= 0) {
            throw AudioDeviceError("The null device has no output");
        }
        renderCallback_ = std::move(callback);
        // The startup delay is measured from this moment, so each start begins a new delay.
        outputStartNanoseconds_ = clock().nowNanoseconds();
    }
    updatePacer();
}

void NullAudioDevice::startInput(AudioCaptureCallback callback) {
    {
        std::lock_guard lock(streamMutex_);
        if (inputStartFailure_) {
            const std::string reason = *inputStartFailure_;
            inputStartFailure_.reset();
            throw AudioDeviceError(reason);
        }
        if (options_.input.channelCount <= 0) {
            throw AudioDeviceError("The null device has no input");
        }
        captureCallback_ = std::move(callback);
        // Each start makes the input signal begin again at frame 0.
        capturedFrames_ = 0;
    }
    updatePacer();
}

void NullAudioDevice::stopOutput() {
    {
        std::lock_guard lock(streamMutex_);
        // Taking the mutex waits for a block in progress; once the callback is cleared, no later
        // block can call it.
        renderCallback_ = nullptr;
    }
    updatePacer();
}

void NullAudioDevice::stopInput() {
    {
        std::lock_guard lock(streamMutex_);
        captureCallback_ = nullptr;
    }
    updatePacer();
}

bool NullAudioDevice::isOutputRunning() const {
    std::lock_guard lock(streamMutex_);
    return static_cast<bool>(renderCallback_);
}

bool NullAudioDevice::isInputRunning() const {
    std::lock_guard lock(streamMutex_);
    return static_cast<bool>(captureCallback_);
}

void NullAudioDevice::setInputSignal(InputSignal signal) {
    std::lock_guard lock(streamMutex_);
    inputSignal_ = std::move(signal);
}

void NullAudioDevice::failNextOutputStart(std::string reason) {
    std::lock_guard lock(streamMutex_);
    outputStartFailure_ = std::move(reason);
}

void NullAudioDevice::failNextInputStart(std::string reason) {
    std::lock_guard lock(streamMutex_);
    inputStartFailure_ = std::move(reason);
}

void NullAudioDevice::render(std::size_t frameCount, std::vector<float>* output) {
    // With 512-frame blocks, a request for 1000 frames becomes 512 and then 488.
    while (frameCount > 0) {
        const std::size_t block = std::min(frameCount, options_.blockFrames);
        renderBlock(block, output);
        if (manualClock_) {
            // From the frame total, so rounding never accumulates over a long render.
            const auto elapsed = [this](std::uint64_t frames) {
                return static_cast<std::uint64_t>(std::llround(static_cast<double>(frames) * 1e9 / options_.output.sampleRate));
            };
            // At 48000 Hz, 512 frames last 10,666,666.67 ns. Differences of the rounded totals
            // advance the clock by 10,666,667, then 10,666,666, then 10,666,667, which is exactly
            // 32,000,000 for 1536 frames.
            manualClock_->advanceNanoseconds(elapsed(renderedFrames_ + block) - elapsed(renderedFrames_));
        }
        renderedFrames_ += block;
        frameCount -= block;
    }
}

void NullAudioDevice::capture(std::size_t frameCount) {
    while (frameCount > 0) {
        const std::size_t block = std::min(frameCount, options_.blockFrames);
        captureBlock(block);
        frameCount -= block;
    }
}

void NullAudioDevice::renderBlock(std::size_t frameCount, std::vector<float>* output) {
    const int channels = std::max(options_.output.channelCount, 1);
    const std::size_t samples = frameCount * static_cast<std::size_t>(channels);
    // The buffer is reused, so it is cleared first; a stopped or delayed output then yields
    // silence rather than the previous block.
    std::fill_n(outputScratch_.begin(), samples, 0.0f);
    {
        std::lock_guard lock(streamMutex_);
        const std::uint64_t now = clock().nowNanoseconds();
        // With a start at 1 s and a delay of 0.02 s, blocks before 1.02 s stay silent. The
        // callback gets the time the block is heard, which is now plus the output latency.
        if (renderCallback_ && now >= outputStartNanoseconds_ + nanosecondsOf(options_.startupDelaySeconds)) {
            renderCallback_(outputScratch_.data(), frameCount, channels, now + nanosecondsOf(options_.outputLatencySeconds));
        }
    }
    if (output) {
        output->insert(output->end(), outputScratch_.begin(), outputScratch_.begin() + static_cast<std::ptrdiff_t>(samples));
    }
}

void NullAudioDevice::captureBlock(std::size_t frameCount) {
    const int channels = std::max(options_.input.channelCount, 1);
    const std::size_t samples = frameCount * static_cast<std::size_t>(channels);
    std::lock_guard lock(streamMutex_);
    // While input is stopped the signal is not asked for samples and the frame position stays put.
    if (!captureCallback_) {
        return;
    }
    std::fill_n(inputScratch_.begin(), samples, 0.0f);
    if (inputSignal_) {
        // Called before the count is raised, so the signal sees the position of this block's first
        // frame: 0, then 512 with full blocks of that size.
        inputSignal_(inputScratch_.data(), frameCount, channels, capturedFrames_);
    }
    capturedFrames_ += static_cast<std::int64_t>(frameCount);
    captureCallback_(inputScratch_.data(), frameCount, channels, clock().nowNanoseconds());
}

void NullAudioDevice::updatePacer() {
    if (!realTime_) {
        return;
    }
    // The pacing thread runs only while a stream does, so an idle device costs nothing.
    const bool isRunning = isOutputRunning() || isInputRunning();
    // One thread serves both directions, so starting the second stream keeps the running thread
    // and stopping one of two leaves it alive.
    if (isRunning && !pacer_.joinable()) {
        pacer_ = std::jthread([this](std::stop_token stop) { runRealTime(stop); });
    } else if (!isRunning && pacer_.joinable()) {
        // This joins the thread, which may be waiting for streamMutex_, so the caller must not
        // hold that mutex here.
        pacer_ = {};
    }
}

void NullAudioDevice::runRealTime(std::stop_token stop) {
    using namespace std::chrono;
    const auto blockDuration = duration<double>(static_cast<double>(options_.blockFrames) / options_.output.sampleRate);
    auto next = steady_clock::now();
    while (!stop.stop_requested()) {
        renderBlock(options_.blockFrames, nullptr);
        captureBlock(options_.blockFrames);
        // The deadline moves on from the previous deadline and not from the current time, so a
        // slow block shortens the next wait instead of pushing back all later ones. At 512 frames
        // and 48000 Hz the step is about 10.67 ms.
        next += duration_cast<steady_clock::duration>(blockDuration);
        std::this_thread::sleep_until(next);
    }
}
