#include "Platform/Audio/PortAudioDevice.hpp"

#include "Platform/Audio/AudioDeviceError.hpp"
#include "Platform/Audio/SteadyAudioClock.hpp"

#include "Platform/Log/ZarnSystemLog.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>

namespace {

const ZarnSystemLog& probingLog() {
    static const ZarnSystemLog log("ZarnPlatform", "audio");
    return log;
}

// PortAudio initialises every host API it was built with, and ALSA and JACK report each device
// or server they fail to find on the terminal. Those reports belong in the log.
void logALSAMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
    if (!probingLog().isEnabled(ZarnSystemLogType::debug)) {
        return;
    }
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    char text[768];
    std::snprintf(text, sizeof text, "ALSA %s:%d (%s): %s%s%s", file ? file : "?", line, function ? function : "?",
                  message, error ? ": " : "", error ? snd_strerror(error) : "");
    probingLog().log(ZarnSystemLogType::debug, text);
}

void logJACKMessage(const char* message) {
    probingLog().log(ZarnSystemLogType::debug, std::string("JACK: ") + (message ? message : ""));
}

void routeProbingMessagesToTheLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&logALSAMessage);
        jack_set_error_function(&logJACKMessage);
        jack_set_info_function(&logJACKMessage);
    });
}

// Pa_Initialize and Pa_Terminate nest; one reference per device keeps the library up.
class PortAudioLibrary {
public:
    PortAudioLibrary() {
        routeProbingMessagesToTheLog();
        const PaError error = Pa_Initialize();
        if (error != paNoError) {
            throw AudioDeviceError(Pa_GetErrorText(error));
        }
    }
    ~PortAudioLibrary() { Pa_Terminate(); }
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;
};

std::uint64_t hostTimeOf(double streamTime, double currentStreamTime) {
    // Stream time and the steady clock run at the same rate; only the offset to "now" matters.
    // Host APIs that know no time report 0; an offset that is negative or beyond any buffer is
    // read as none.
    double ahead = streamTime - currentStreamTime;
    if (!(streamTime > 0 && currentStreamTime > 0 && ahead >= 0 && ahead < 10.0)) {
        ahead = 0.0;
    }
    const auto now = static_cast<double>(SteadyAudioClock::shared().nowNanoseconds());
    return static_cast<std::uint64_t>(std::max(now + ahead * 1e9, 0.0));
}

} // namespace

struct PortAudioDevice::Stream {
    PaStream* stream = nullptr;
    int channelCount = 0;
    double sampleRate = 0;
    AudioRenderCallback render;
    AudioCaptureCallback capture;
    // The input's clock. Through a sound server's ALSA plugin the reported capture times are
    // off by a varying fraction of a second, so the capture time of the first frame is taken
    // from the arrivals: no frame arrives before it is captured, so each buffer bounds it to
    // its arrival less the frames so far, and the tightest bound is kept.
    std::uint64_t capturedFrames = 0;
    double firstFrameNanoseconds = std::numeric_limits<double>::infinity();

    std::uint64_t captureTimeOfNextBuffer(unsigned long frameCount) {
        const auto now = static_cast<double>(SteadyAudioClock::shared().nowNanoseconds());
        const double framesToNanoseconds = 1e9 / sampleRate;
        firstFrameNanoseconds = std::min(
            firstFrameNanoseconds, now - static_cast<double>(capturedFrames + frameCount) * framesToNanoseconds);
        const double captured = firstFrameNanoseconds + static_cast<double>(capturedFrames) * framesToNanoseconds;
        capturedFrames += frameCount;
        return static_cast<std::uint64_t>(std::max(captured, 0.0));
    }

    ~Stream() {
        if (stream) {
            // Abort, not drain: the caller never waits for the buffers the device still holds.
            Pa_AbortStream(stream);
            Pa_CloseStream(stream);
        }
    }

    static int callback(const void* input, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags, void* userData) {
        auto* self = static_cast<Stream*>(userData);
        if (output) {
            auto* samples = static_cast<float*>(output);
            std::fill_n(samples, frameCount * static_cast<unsigned long>(self->channelCount), 0.0f);
            self->render(samples, frameCount, self->channelCount,
                         hostTimeOf(timeInfo->outputBufferDacTime, timeInfo->currentTime));
        } else if (input) {
            self->capture(static_cast<const float*>(input), frameCount, self->channelCount,
                          self->captureTimeOfNextBuffer(frameCount));
        }
        return paContinue;
    }
};

PortAudioDevice::PortAudioDevice() = default;

std::unique_ptr<PortAudioDevice> PortAudioDevice::openDefault() {
    std::unique_ptr<PortAudioDevice> device(new PortAudioDevice());
    device->library_ = std::make_shared<PortAudioLibrary>();
    const PaDeviceIndex output = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* outputInfo = output == paNoDevice ? nullptr : Pa_GetDeviceInfo(output);
    if (!outputInfo || outputInfo->maxOutputChannels < 1) {
        throw AudioDeviceError("No default audio output device");
    }
    device->outputDevice_ = output;
    device->name_ = outputInfo->name ? outputInfo->name : "PortAudio";
    device->output_ = {outputInfo->defaultSampleRate, std::min(outputInfo->maxOutputChannels, 2)};
    const PaDeviceIndex input = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* inputInfo = input == paNoDevice ? nullptr : Pa_GetDeviceInfo(input);
    if (inputInfo && inputInfo->maxInputChannels > 0) {
        device->inputDevice_ = input;
        device->input_ = {inputInfo->defaultSampleRate, std::min(inputInfo->maxInputChannels, 2)};
    }
    // Probe that the output really opens, so a machine without a sound server falls back early.
    PaStreamParameters parameters{output, device->output_.channelCount, paFloat32,
                                  outputInfo->defaultLowOutputLatency, nullptr};
    const PaError supported = Pa_IsFormatSupported(nullptr, &parameters, device->output_.sampleRate);
    if (supported != paFormatIsSupported) {
        throw AudioDeviceError(Pa_GetErrorText(supported));
    }
    return device;
}

PortAudioDevice::~PortAudioDevice() {
    stopOutput();
    stopInput();
}

std::string PortAudioDevice::name() const { return name_; }
AudioStreamFormat PortAudioDevice::outputFormat() const { return output_; }
AudioStreamFormat PortAudioDevice::inputFormat() const { return input_; }
const AudioClock& PortAudioDevice::clock() const noexcept { return SteadyAudioClock::shared(); }

namespace {

std::unique_ptr<PortAudioDevice::Stream> openStream(int deviceIndex, AudioStreamFormat format, bool isOutput) {
    auto stream = std::make_unique<PortAudioDevice::Stream>();
    stream->channelCount = format.channelCount;
    stream->sampleRate = format.sampleRate;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(deviceIndex);
    if (!info) {
        throw AudioDeviceError("The audio device is gone");
    }
    // Playback takes the host API's safe latency: through a sound server's ALSA plugin the low
    // one underruns on a busy machine, and every underrun restarts the server's stream.
    PaStreamParameters parameters{deviceIndex, format.channelCount, paFloat32,
                                  isOutput ? info->defaultHighOutputLatency : info->defaultLowInputLatency, nullptr};
    PaError error = Pa_OpenStream(&stream->stream, isOutput ? nullptr : &parameters, isOutput ? &parameters : nullptr,
                                  format.sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                                  &PortAudioDevice::Stream::callback, stream.get());
    if (error != paNoError) {
        stream->stream = nullptr;
        throw AudioDeviceError(Pa_GetErrorText(error));
    }
    // The callback thread at real-time priority where the user may have it (the rtprio limit,
    // or the right to set it), so a busy machine does not starve it into underruns; elsewhere
    // PortAudio keeps its ordinary thread.
    const PaHostApiInfo* hostApi = Pa_GetHostApiInfo(info->hostApi);
    if (hostApi && hostApi->type == paALSA) {
        PaAlsa_EnableRealtimeScheduling(stream->stream, 1);
    }
    return stream;
}

void startStream(PortAudioDevice::Stream& stream) {
    const PaError error = Pa_StartStream(stream.stream);
    if (error != paNoError) {
        throw AudioDeviceError(Pa_GetErrorText(error));
    }
}

} // namespace

void PortAudioDevice::startOutput(AudioRenderCallback callback) {
    std::lock_guard lock(mutex_);
    if (outputStream_) {
        return;
    }
    auto stream = openStream(outputDevice_, output_, true);
    stream->render = std::move(callback);
    startStream(*stream);
    outputStream_ = std::move(stream);
}

void PortAudioDevice::startInput(AudioCaptureCallback callback) {
    std::lock_guard lock(mutex_);
    if (inputDevice_ < 0) {
        throw AudioDeviceError("No default audio input device");
    }
    if (inputStream_) {
        return;
    }
    auto stream = openStream(inputDevice_, input_, false);
    stream->capture = std::move(callback);
    startStream(*stream);
    inputStream_ = std::move(stream);
}

void PortAudioDevice::stopOutput() {
    std::lock_guard lock(mutex_);
    outputStream_.reset();
}

void PortAudioDevice::stopInput() {
    std::lock_guard lock(mutex_);
    inputStream_.reset();
}

bool PortAudioDevice::isOutputRunning() const {
    std::lock_guard lock(mutex_);
    return outputStream_ != nullptr;
}

bool PortAudioDevice::isInputRunning() const {
    std::lock_guard lock(mutex_);
    return inputStream_ != nullptr;
}
