#include "SorvikCore/Engine/LiveAudioFileReader.hpp"

#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

std::string ffmpegReason(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Only the local file protocol and the audio containers the studio imports.
constexpr const char* allowedFormats = "wav,mp3,mov,mp4,m4a,flac,aiff,caf,ogg";

} // namespace

struct LiveAudioFileReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int channelCount = 0;
    double sampleRate = 0;
    std::int64_t lengthFrames = -1;
    bool inputEnded = false;
    bool decoderDrained = false;
    std::vector<float> planar;

    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&converter);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

LiveAudioFileReader::LiveAudioFileReader(const std::string& path) : state_(std::make_unique<State>()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("Not a regular file: " + path);
    }
    State& state = *state_;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    const std::string url = "file:" + path;
    int status = avformat_open_input(&state.format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        throw std::runtime_error(ffmpegReason(status));
    }
    if ((status = avformat_find_stream_info(state.format, nullptr)) < 0) {
        throw std::runtime_error(ffmpegReason(status));
    }
    const AVCodec* decoder = nullptr;
    state.streamIndex = av_find_best_stream(state.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state.streamIndex < 0 || !decoder) {
        throw std::runtime_error("No audio stream");
    }
    AVStream* stream = state.format->streams[state.streamIndex];
    state.codec = avcodec_alloc_context3(decoder);
    if (!state.codec || avcodec_parameters_to_context(state.codec, stream->codecpar) < 0) {
        throw std::runtime_error("Cannot set up the audio decoder");
    }
    if ((status = avcodec_open2(state.codec, decoder, nullptr)) < 0) {
        throw std::runtime_error(ffmpegReason(status));
    }
    state.channelCount = state.codec->ch_layout.nb_channels;
    state.sampleRate = state.codec->sample_rate;
    if (state.channelCount <= 0 || state.sampleRate <= 0) {
        throw std::runtime_error("The audio stream has no channels or no rate");
    }
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        state.lengthFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, state.codec->sample_rate});
    } else if (state.format->duration != AV_NOPTS_VALUE && state.format->duration > 0) {
        state.lengthFrames = av_rescale_q(state.format->duration, AV_TIME_BASE_Q, AVRational{1, state.codec->sample_rate});
    }
    // To planar float at the file's own layout and rate: only the sample format changes.
    if (swr_alloc_set_opts2(&state.converter, &state.codec->ch_layout, AV_SAMPLE_FMT_FLTP, state.codec->sample_rate,
                            &state.codec->ch_layout, state.codec->sample_fmt, state.codec->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(state.converter) < 0) {
        throw std::runtime_error("Cannot set up the sample converter");
    }
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (!state.packet || !state.frame) {
        throw std::runtime_error("Out of memory");
    }
}

LiveAudioFileReader::~LiveAudioFileReader() = default;

double LiveAudioFileReader::sampleRate() const noexcept { return state_->sampleRate; }
std::int64_t LiveAudioFileReader::lengthFrames() const noexcept { return state_->lengthFrames; }

bool LiveAudioFileReader::decodeNext(std::vector<float>& interleavedStereo) {
    State& state = *state_;
    while (!state.decoderDrained) {
        int status = avcodec_receive_frame(state.codec, state.frame);
        if (status == 0) {
            const int frames = state.frame->nb_samples;
            const auto channels = static_cast<std::size_t>(state.channelCount);
            state.planar.resize(static_cast<std::size_t>(frames) * channels);
            std::vector<uint8_t*> planes(channels);
            for (std::size_t channel = 0; channel < channels; ++channel) {
                planes[channel] = reinterpret_cast<uint8_t*>(state.planar.data() + channel * static_cast<std::size_t>(frames));
            }
            const int converted = swr_convert(state.converter, planes.data(), frames,
                                              const_cast<const uint8_t**>(state.frame->extended_data), frames);
            av_frame_unref(state.frame);
            if (converted < 0) {
                throw std::runtime_error(ffmpegReason(converted));
            }
            const float* left = state.planar.data();
            const float* right = channels > 1 ? left + frames : left;
            const std::size_t start = interleavedStereo.size();
            interleavedStereo.resize(start + static_cast<std::size_t>(converted) * 2);
            for (int index = 0; index < converted; ++index) {
                interleavedStereo[start + static_cast<std::size_t>(index) * 2] = left[index];
                interleavedStereo[start + static_cast<std::size_t>(index) * 2 + 1] = right[index];
            }
            return true;
        }
        if (status == AVERROR_EOF) {
            state.decoderDrained = true;
            break;
        }
        if (status != AVERROR(EAGAIN)) {
            throw std::runtime_error(ffmpegReason(status));
        }
        if (state.inputEnded) {
            state.decoderDrained = true;
            break;
        }
        status = av_read_frame(state.format, state.packet);
        if (status == AVERROR_EOF) {
            state.inputEnded = true;
            avcodec_send_packet(state.codec, nullptr);
            continue;
        }
        if (status < 0) {
            throw std::runtime_error(ffmpegReason(status));
        }
        if (state.packet->stream_index == state.streamIndex) {
            status = avcodec_send_packet(state.codec, state.packet);
            av_packet_unref(state.packet);
            // A damaged packet is skipped, as players do; the frames around it still play.
            if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_INVALIDDATA) {
                throw std::runtime_error(ffmpegReason(status));
            }
        } else {
            av_packet_unref(state.packet);
        }
    }
    return false;
}
