/*
 * Turns a file's audio stream into interleaved stereo float, one decoded frame per decodeNext()
 * call. Each frame passes from FFmpegAudioInput through a sample format converter into a planar
 * scratch buffer, and its first two channels are then woven together. The frame, converter and
 * scratch buffer live in State and are reused between calls. Input errors leave as
 * std::runtime_error, so callers need only catch std::exception.
 */
#include "SorvikCore/Engine/LiveAudioFileReader.hpp"

#include "SorvikCore/Engine/FFmpegAudioInput.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

struct LiveAudioFileReader::State {
    explicit State(const std::string& path) : input(path) {}
    // Both calls accept a pointer that is still null, as the converter is when nothing was
    // decoded.
    ~State() {
        av_frame_free(&frame);
        swr_free(&converter);
    }

    FFmpegAudioInput input;
    AVFrame* frame = av_frame_alloc();
    SwrContext* converter = nullptr;
    int converterFormat = -1;
    std::vector<float> planar;
};

LiveAudioFileReader::LiveAudioFileReader(const std::string& path) {
    try {
        state_ = std::make_unique<State>(path);
    } catch (const FFmpegAudioInput::Error& error) {
        throw std::runtime_error(error.description());
    }
    if (!state_->frame) {
        throw std::runtime_error("Out of memory");
    }
    // Later code divides by the rate or sizes buffers from it, so a stream without one is refused
    // here.
    if (state_->input.sampleRate() <= 0 || state_->input.channelCount() <= 0) {
        throw std::runtime_error("The audio stream has no channels or no rate");
    }
}

LiveAudioFileReader::~LiveAudioFileReader() = default;

double LiveAudioFileReader::sampleRate() const noexcept { return state_->input.sampleRate(); }
std::int64_t LiveAudioFileReader::lengthFrames() const noexcept { return state_->input.declaredFrameCount(); }

// Appends to the vector without clearing it; returns false, with nothing added, once the input has
// no more frames.
bool LiveAudioFileReader::decodeNext(std::vector<float>& interleavedStereo) {
    State& state = *state_;
    try {
        if (!state.input.receiveFrame(state.frame)) {
            return false;
        }
    } catch (const FFmpegAudioInput::Error& error) {
        throw std::runtime_error(error.description());
    }
    AVFrame& frame = *state.frame;
    // To planar float at the frame's own layout and rate: only the sample format changes.
    if (!state.converter || state.converterFormat != frame.format) {
        // Frees the converter for the previous format, if any, and nulls the pointer before a new
        // one is built.
        swr_free(&state.converter);
        if (swr_alloc_set_opts2(&state.converter, &frame.ch_layout, AV_SAMPLE_FMT_FLTP, frame.sample_rate,
                                &frame.ch_layout, static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(state.converter) < 0) {
            av_frame_unref(&frame);
            throw std::runtime_error("Cannot set up the sample converter");
        }
        state.converterFormat = frame.format;
    }
    const int frames = frame.nb_samples;
    const auto channels = static_cast<std::size_t>(std::max(frame.ch_layout.nb_channels, 1));
    state.planar.resize(static_cast<std::size_t>(frames) * channels);
    std::vector<uint8_t*> planes(channels);
    for (std::size_t channel = 0; channel < channels; ++channel) {
        // The planes lie end to end: with 1024 frames, channel 0 starts at float 0 and channel 1
        // at float 1024.
        planes[channel] = reinterpret_cast<uint8_t*>(state.planar.data() + channel * static_cast<std::size_t>(frames));
    }
    const int converted =
        swr_convert(state.converter, planes.data(), frames, const_cast<const uint8_t**>(frame.extended_data), frames);
    // Released before the result is checked, so the frame's buffers are let go on the error path
    // too.
    av_frame_unref(&frame);
    if (converted < 0) {
        throw std::runtime_error(FFmpegAudioInput::describe(converted));
    }
    const float* left = state.planar.data();
    // Mono plays the same samples on both sides; channels past the second are converted but not
    // used.
    const float* right = channels > 1 ? left + frames : left;
    const std::size_t start = interleavedStereo.size();
    interleavedStereo.resize(start + static_cast<std::size_t>(converted) * 2);
    for (int index = 0; index < converted; ++index) {
        interleavedStereo[start + static_cast<std::size_t>(index) * 2] = left[index];
        interleavedStereo[start + static_cast<std::size_t>(index) * 2 + 1] = right[index];
    }
    return true;
}
