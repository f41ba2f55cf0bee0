/*
 * Decodes one audio file frame by frame and appends the samples to a caller's vector as
 * interleaved stereo floats. State keeps what has to survive between calls: the input, one
 * reusable frame, the sample converter and a planar scratch buffer. decodeNext receives a frame,
 * converts it to planar float and interleaves two channels. seekExactly may leave a decoded frame
 * in State, and the next decodeNext takes that one before it receives another. Errors of the input
 * are rethrown as std::runtime_error.
 */
#include "SorvikCore/Engine/Live/LiveAudioFileReader.hpp"

#include "SorvikCore/Engine/DSP/FFmpegAudioInput.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace {
constexpr int livePacketBytes = 1 << 16;
std::atomic<std::size_t> openReaders{0};
thread_local std::size_t openedOnThisThread = 0;
} // namespace

struct LiveAudioFileReader::State {
    // A file that fails to open throws from the input's constructor: the frame is not allocated
    // yet and neither counter has moved, so nothing has to be undone.
    explicit State(const std::string& path) : input(path) {
        openReaders.fetch_add(1, std::memory_order_relaxed);
        ++openedOnThisThread;
    }
    ~State() {
        openReaders.fetch_sub(1, std::memory_order_relaxed);
        av_frame_free(&frame);
        swr_free(&converter);
    }

    FFmpegAudioInput input;
    AVFrame* frame = av_frame_alloc();
    SwrContext* converter = nullptr;
    // What the converter was built for; decodeNext builds a new one when a frame differs in any of
    // the three.
    int converterFormat = -1;
    int converterChannels = 0;
    int converterRate = 0;
    std::vector<float> planar;
    // After an exact seek: the frame decoded to check where it landed, and its leading frames
    // that lie before the target.
    bool isHoldingFrame = false;
    int heldFramesToDrop = 0;
};

LiveAudioFileReader::LiveAudioFileReader(const std::string& path) {
    try {
        state_ = std::make_unique<State>(path);
    } catch (const FFmpegAudioInput::Error& error) {
        throw std::runtime_error(error.description());
    }
    // State is complete by now, so a throw from here on still destroys it and lowers the open
    // count again.
    if (!state_->frame) {
        throw std::runtime_error("Out of memory");
    }
    if (state_->input.sampleRate() <= 0 || state_->input.channelCount() <= 0) {
        throw std::runtime_error("The audio stream has no channels or no rate");
    }
    // A third of a second of 48 kHz stereo at 16 bits: a live decoder's buffers stay small.
    state_->input.setPCMPacketBytes(livePacketBytes);
}

// Defaulted here because unique_ptr needs the complete State to delete it.
LiveAudioFileReader::~LiveAudioFileReader() = default;

std::size_t LiveAudioFileReader::openCount() noexcept { return openReaders.load(std::memory_order_relaxed); }

std::size_t LiveAudioFileReader::openedOnThisThreadCount() noexcept { return openedOnThisThread; }

double LiveAudioFileReader::sampleRate() const noexcept { return state_->input.sampleRate(); }
std::int64_t LiveAudioFileReader::lengthFrames() const noexcept { return state_->input.audibleFrameCount(); }

bool LiveAudioFileReader::seekExactly(std::int64_t frame) {
    State& state = *state_;
    const AVStream* stream = state.input.stream();
    const int rate = state.input.sampleRate();
    // Codecs without a fixed sample size report 0 bits and are refused before anything moves.
    if (frame <= 0 || rate <= 0 || av_get_exact_bits_per_sample(stream->codecpar->codec_id) <= 0 ||
        !state.input.declaresExactLength()) {
        return false;
    }
    // Timestamps count from the stream's own start time, which need not be 0.
    const std::int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const auto toFrame = [&](std::int64_t timestamp) {
        return av_rescale_q(timestamp - origin, stream->time_base, AVRational{1, rate});
    };
    try {
        // Just before the target, so the frame that holds it comes next; its pts says where it starts.
        state.input.seek(std::max(static_cast<double>(frame) / rate - 0.05, 0.0));
        while (state.input.receiveFrame(state.frame)) {
            const std::int64_t pts = state.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                break;
            }
            const std::int64_t first = toFrame(pts);
            // Already past the target, and decoding on only leads further away.
            if (first > frame) {
                break;
            }
            // This frame holds the target. For target 100000, a frame that starts at 97600 with
            // 4096 samples ends at 101696, so it is kept and decodeNext drops its first 2400
            // samples.
            if (first + state.frame->nb_samples > frame) {
                state.isHoldingFrame = true;
                state.heldFramesToDrop = static_cast<int>(frame - first);
                return true;
            }
            av_frame_unref(state.frame);
        }
        // Not where it should be: back to the start, as if nothing had moved.
        av_frame_unref(state.frame);
        state.input.seek(0);
    } catch (const FFmpegAudioInput::Error& error) {
        throw std::runtime_error(error.description());
    }
    return false;
}

bool LiveAudioFileReader::decodeNext(std::vector<float>& interleavedStereo) {
    State& state = *state_;
    int framesToDrop = 0;
    // The held frame is already in state.frame; flag and drop count are cleared so that they apply
    // once.
    if (state.isHoldingFrame) {
        state.isHoldingFrame = false;
        framesToDrop = std::exchange(state.heldFramesToDrop, 0);
    } else {
        try {
            if (!state.input.receiveFrame(state.frame)) {
                return false;
            }
        } catch (const FFmpegAudioInput::Error& error) {
            throw std::runtime_error(error.description());
        }
    }
    AVFrame& frame = *state.frame;
    // To planar float at the frame's own layout and rate: only the sample format changes. A
    // damaged file may change its channels from one frame to the next.
    if (!state.converter || state.converterFormat != frame.format ||
        state.converterChannels != frame.ch_layout.nb_channels || state.converterRate != frame.sample_rate) {
        swr_free(&state.converter);
        if (swr_alloc_set_opts2(&state.converter, &frame.ch_layout, AV_SAMPLE_FMT_FLTP, frame.sample_rate,
                                &frame.ch_layout, static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(state.converter) < 0) {
            av_frame_unref(&frame);
            throw std::runtime_error("Cannot set up the sample converter");
        }
        state.converterFormat = frame.format;
        state.converterChannels = frame.ch_layout.nb_channels;
        state.converterRate = frame.sample_rate;
    }
    // Read before av_frame_unref, which resets the frame's fields.
    const int frames = frame.nb_samples;
    const auto channels = static_cast<std::size_t>(std::max(frame.ch_layout.nb_channels, 1));
    state.planar.resize(static_cast<std::size_t>(frames) * channels);
    std::vector<uint8_t*> planes(channels);
    for (std::size_t channel = 0; channel < channels; ++channel) {
        // The planes lie back to back: with 1024 frames, the second channel starts at float 1024.
        planes[channel] = reinterpret_cast<uint8_t*>(state.planar.data() + channel * static_cast<std::size_t>(frames));
    }
    const int converted =
        swr_convert(state.converter, planes.data(), frames, const_cast<const uint8_t**>(frame.extended_data), frames);
    // The samples are in planar now; releasing the frame here covers the throw below as well.
    av_frame_unref(&frame);
    if (converted < 0) {
        throw std::runtime_error(FFmpegAudioInput::describe(converted));
    }
    const float* left = state.planar.data();
    const float* right = channels > 1 ? left + frames : left;
    const std::size_t start = interleavedStereo.size();
    // Drops from the front: 4096 converted with 2400 to drop keeps 1696, and both pointers move on
    // by 2400. If the drop covers the whole frame, nothing is appended and the result is still
    // true, so an empty append does not mean the end of the file.
    const int kept = std::max(converted - framesToDrop, 0);
    left += converted - kept;
    right += converted - kept;
    interleavedStereo.resize(start + static_cast<std::size_t>(kept) * 2);
    for (int index = 0; index < kept; ++index) {
        interleavedStereo[start + static_cast<std::size_t>(index) * 2] = left[index];
        interleavedStereo[start + static_cast<std::size_t>(index) * 2 + 1] = right[index];
    }
    return true;
}
