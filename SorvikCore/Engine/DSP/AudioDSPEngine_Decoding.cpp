// Whole-file decoding on FFmpeg, straight into the two result channels.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "Platform/Log/ZarnSystemLog.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/FiniteSample.hpp"
#include "SorvikCore/Engine/DSP/PrefaultedChannel.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/DSP/FFmpegAudioInput.hpp"

namespace {

const ZarnSystemLog& decodingLog() {
    static const ZarnSystemLog log("com.tindralux.sorvik", "decoding");
    return log;
}

// Frame counts are 32-bit quantities throughout the system.
constexpr std::uint64_t largestFrameCount = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t converterSlack = 1024;
// The first reservation never exceeds this many frames (93 minutes at 48 kHz); a longer
// file grows the buffer as it decodes instead of trusting a header with all of memory.
constexpr std::uint64_t largestInitialReservation = std::uint64_t{1} << 28;
// Frames per byte a compressed file is assumed to hold at most when reserving (the buffer
// still grows beyond it).
constexpr std::uintmax_t largestExpansionPerByte = 64;
// Downmix of more than two channels: ITU-R BS.775 levels, LFE left out.
constexpr double centreMixLevel = M_SQRT1_2;
constexpr double surroundMixLevel = M_SQRT1_2;
constexpr double lfeMixLevel = 0.0;
// One conversion call yields about this many frames at most: a frame at a very low rate is fed
// to the resampler in slices (2 Hz converted up to 8000 Hz makes every input frame 4000), so
// what a packet converts to never needs more than a block's room, whatever the file declares.
constexpr std::int64_t conversionSliceFrames = 1 << 15;

std::int64_t framesOutPerFrameIn(int inputRate, int outputRate) {
    return (std::int64_t{outputRate} + inputRate - 1) / inputRate;
}

// The most frames one conversion call may produce: twice what a slice makes, so what the
// filter holds back drains instead of piling up.
std::int64_t conversionRoomFrames(int inputRate, int outputRate) {
    return 2 * std::max(conversionSliceFrames, framesOutPerFrameIn(inputRate, outputRate));
}

struct FromU8 {
    static float convert(std::uint8_t value) { return (static_cast<float>(value) - 128.0f) * (1.0f / 128.0f); }
};
struct FromS16 {
    static float convert(std::int16_t value) { return static_cast<float>(value) * (1.0f / 32768.0f); }
};
struct FromS32 {
    static float convert(std::int32_t value) { return static_cast<float>(value) * (1.0f / 2147483648.0f); }
};
struct FromS64 {
    static float convert(std::int64_t value) { return static_cast<float>(static_cast<double>(value) * 0x1p-63); }
};
struct FromFloat {
    static float convert(float value) { return finiteOrZero(value); }
};
struct FromDouble {
    static float convert(double value) { return finiteOrZero(static_cast<float>(value)); }
};

// The two result channels, grown geometrically only when the reservation falls short. With a
// sink, the frames go to it in blocks instead and the channels hold one block at a time.
class StereoOutput {
public:
    StereoOutput() = default;
    StereoOutput(std::size_t blockFrames, const AudioDSPEngine::StereoBlockSink* sink, double sampleRate)
        : blockFrames_(std::max<std::size_t>(blockFrames, 1)), sink_(sink), sampleRate_(sampleRate) {
        reserve(blockFrames_ + converterSlack);
    }

    void reserve(std::uint64_t frames) {
        left.reserve(frames);
        right.reserve(frames);
        prefaultCapacity(left);
        prefaultCapacity(right);
    }

    // Room for `count` more frames; returns where they go.
    void extend(std::size_t count) {
        const std::size_t needed = frames + count;
        if (delivered + needed > largestFrameCount)
            throw AudioDSPError::unreadableFile(
                fmt::format("The audio is too long (more than {} frames).", largestFrameCount));
        if (needed > left.capacity()) reserve(std::max<std::size_t>(needed, left.capacity() + left.capacity() / 2));
        left.resize(needed);
        right.resize(needed);
    }

    void commit(std::size_t count) {
        frames += count;
        left.resize(frames);
        right.resize(frames);
        if (sink_ && frames >= blockFrames_) deliver();
    }

    // Hands what is held to the sink (streaming only).
    void deliver() {
        if (!sink_ || frames == 0) return;
        (*sink_)(AudioDSPEngine::StereoBlock{sampleRate_, left.data(), right.data(), frames});
        delivered += frames;
        frames = 0;
        left.clear();
        right.clear();
    }

    // Every frame produced so far, handed on or held.
    std::size_t totalFrames() const { return delivered + frames; }
    std::size_t delivered = 0;

    float* leftEnd() { return left.data() + frames; }
    float* rightEnd() { return right.data() + frames; }

    std::vector<float> left;
    std::vector<float> right;
    std::size_t frames = 0;

private:
    std::size_t blockFrames_ = 0;
    const AudioDSPEngine::StereoBlockSink* sink_ = nullptr;
    double sampleRate_ = 0;
};

template <typename Format, typename Sample>
void convertPacked(const AVFrame* frame, int channels, StereoOutput& output) {
    const auto count = static_cast<std::size_t>(frame->nb_samples);
    output.extend(count);
    const auto* source = reinterpret_cast<const Sample*>(frame->extended_data[0]);
    float* left = output.leftEnd();
    float* right = output.rightEnd();
    if (channels == 1) {
        for (std::size_t i = 0; i < count; ++i) left[i] = right[i] = Format::convert(source[i]);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = Format::convert(source[2 * i]);
            right[i] = Format::convert(source[2 * i + 1]);
        }
    }
    output.commit(count);
}

template <typename Format, typename Sample>
void convertPlanar(const AVFrame* frame, int channels, StereoOutput& output) {
    const auto count = static_cast<std::size_t>(frame->nb_samples);
    output.extend(count);
    const auto* leftSource = reinterpret_cast<const Sample*>(frame->extended_data[0]);
    const auto* rightSource = reinterpret_cast<const Sample*>(frame->extended_data[channels > 1 ? 1 : 0]);
    float* left = output.leftEnd();
    float* right = output.rightEnd();
    for (std::size_t i = 0; i < count; ++i) left[i] = Format::convert(leftSource[i]);
    for (std::size_t i = 0; i < count; ++i) right[i] = Format::convert(rightSource[i]);
    output.commit(count);
}

// One or two channels at the output rate: converted here without a resampler.
bool convertDirectly(const AVFrame* frame, int channels, StereoOutput& output) {
    switch (static_cast<AVSampleFormat>(frame->format)) {
    case AV_SAMPLE_FMT_U8: convertPacked<FromU8, std::uint8_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_S16: convertPacked<FromS16, std::int16_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_S32: convertPacked<FromS32, std::int32_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_S64: convertPacked<FromS64, std::int64_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_FLT: convertPacked<FromFloat, float>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_DBL: convertPacked<FromDouble, double>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_U8P: convertPlanar<FromU8, std::uint8_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_S16P: convertPlanar<FromS16, std::int16_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_S32P: convertPlanar<FromS32, std::int32_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_S64P: convertPlanar<FromS64, std::int64_t>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_FLTP: convertPlanar<FromFloat, float>(frame, channels, output); return true;
    case AV_SAMPLE_FMT_DBLP: convertPlanar<FromDouble, double>(frame, channels, output); return true;
    default: return false;
    }
}

// Raw PCM in WAV and AIFF is read straight from the demuxer's packets into the channels,
// without a decoder pass in between.
enum class RawEncoding { unsigned8, signed16, signed24, signed32, float32, float64 };

struct RawPCM {
    RawEncoding encoding;
    int bytesPerSample;
    bool bigEndian;
};

std::optional<RawPCM> rawPCM(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_U8: return RawPCM{RawEncoding::unsigned8, 1, false};
    case AV_CODEC_ID_PCM_S16LE: return RawPCM{RawEncoding::signed16, 2, false};
    case AV_CODEC_ID_PCM_S16BE: return RawPCM{RawEncoding::signed16, 2, true};
    case AV_CODEC_ID_PCM_S24LE: return RawPCM{RawEncoding::signed24, 3, false};
    case AV_CODEC_ID_PCM_S24BE: return RawPCM{RawEncoding::signed24, 3, true};
    case AV_CODEC_ID_PCM_S32LE: return RawPCM{RawEncoding::signed32, 4, false};
    case AV_CODEC_ID_PCM_S32BE: return RawPCM{RawEncoding::signed32, 4, true};
    case AV_CODEC_ID_PCM_F32LE: return RawPCM{RawEncoding::float32, 4, false};
    case AV_CODEC_ID_PCM_F32BE: return RawPCM{RawEncoding::float32, 4, true};
    case AV_CODEC_ID_PCM_F64LE: return RawPCM{RawEncoding::float64, 8, false};
    case AV_CODEC_ID_PCM_F64BE: return RawPCM{RawEncoding::float64, 8, true};
    default: return std::nullopt;
    }
}

template <RawEncoding encoding, int bytes, bool bigEndian>
float rawSample(const std::uint8_t* source) {
    // Assemble the value's bits in host order from the file's byte order.
    std::uint64_t bits = 0;
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        bits |= static_cast<std::uint64_t>(source[i]) << shift;
    }
    if constexpr (encoding == RawEncoding::unsigned8) {
        return FromU8::convert(static_cast<std::uint8_t>(bits));
    } else if constexpr (encoding == RawEncoding::signed16) {
        return FromS16::convert(static_cast<std::int16_t>(bits));
    } else if constexpr (encoding == RawEncoding::signed24) {
        return FromS32::convert(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) << 8));
    } else if constexpr (encoding == RawEncoding::signed32) {
        return FromS32::convert(static_cast<std::int32_t>(bits));
    } else if constexpr (encoding == RawEncoding::float32) {
        const auto word = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &word, sizeof value);
        return FromFloat::convert(value);
    } else {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return FromDouble::convert(value);
    }
}

template <RawEncoding encoding, int bytes, bool bigEndian>
void convertRaw(const std::uint8_t* data, std::size_t frames, int channels, StereoOutput& output) {
    output.extend(frames);
    float* left = output.leftEnd();
    float* right = output.rightEnd();
    const std::size_t stride = static_cast<std::size_t>(bytes) * channels;
    if (channels == 1) {
        for (std::size_t i = 0; i < frames; ++i) left[i] = right[i] = rawSample<encoding, bytes, bigEndian>(data + i * stride);
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = rawSample<encoding, bytes, bigEndian>(data + i * stride);
            right[i] = rawSample<encoding, bytes, bigEndian>(data + i * stride + bytes);
        }
    }
    output.commit(frames);
}

template <RawEncoding encoding, int bytes>
void convertRawOrder(const RawPCM& format, const std::uint8_t* data, std::size_t frames, int channels,
                     StereoOutput& output) {
    if (format.bigEndian)
        convertRaw<encoding, bytes, true>(data, frames, channels, output);
    else
        convertRaw<encoding, bytes, false>(data, frames, channels, output);
}

void convertRawPacket(const RawPCM& format, const std::uint8_t* data, std::size_t frames, int channels,
                      StereoOutput& output) {
    switch (format.encoding) {
    case RawEncoding::unsigned8: convertRawOrder<RawEncoding::unsigned8, 1>(format, data, frames, channels, output); break;
    case RawEncoding::signed16: convertRawOrder<RawEncoding::signed16, 2>(format, data, frames, channels, output); break;
    case RawEncoding::signed24: convertRawOrder<RawEncoding::signed24, 3>(format, data, frames, channels, output); break;
    case RawEncoding::signed32: convertRawOrder<RawEncoding::signed32, 4>(format, data, frames, channels, output); break;
    case RawEncoding::float32: convertRawOrder<RawEncoding::float32, 4>(format, data, frames, channels, output); break;
    case RawEncoding::float64: convertRawOrder<RawEncoding::float64, 8>(format, data, frames, channels, output); break;
    }
}

// Returns the source frames read.
std::int64_t readRawPCM(FFmpegAudioInput& input, const RawPCM& format, int channels, StereoOutput& output) {
    const std::size_t frameBytes = static_cast<std::size_t>(format.bytesPerSample) * channels;
    std::int64_t frames = 0;
    while (const AVPacket* packet = input.nextPacket()) {
        // A partial frame at the cut-off end of a file is dropped (and the packet counted as corrupt).
        const std::size_t packetFrames = static_cast<std::size_t>(packet->size) / frameBytes;
        if (packetFrames == 0) continue;
        convertRawPacket(format, packet->data, packetFrames, channels, output);
        frames += static_cast<std::int64_t>(packetFrames);
    }
    return frames;
}

struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// Rate conversion and channel mixing to two planar float channels at the output rate.
class StereoResampler {
public:
    StereoResampler(const AVFrame* frame, int outputRate) {
        AVChannelLayout inputLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&inputLayout, &frame->ch_layout) < 0)
            av_channel_layout_default(&inputLayout, frame->ch_layout.nb_channels);
        const int channels = inputLayout.nb_channels;
        if (channels <= 2) {
            // One or two channels are taken in order, never remixed.
            av_channel_layout_uninit(&inputLayout);
            av_channel_layout_default(&inputLayout, channels);
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* context = nullptr;
        int result = swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_FLTP, outputRate, &inputLayout,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        context_.reset(context);
        if (result >= 0) {
            av_opt_set_double(context, "center_mix_level", centreMixLevel, 0);
            av_opt_set_double(context, "surround_mix_level", surroundMixLevel, 0);
            av_opt_set_double(context, "lfe_mix_level", lfeMixLevel, 0);
            if (channels == 1) {
                // A mono file fills both channels at full level.
                const double monoToBoth[2] = {1.0, 1.0};
                result = swr_set_matrix(context, monoToBoth, 1);
            }
        }
        if (result >= 0) result = swr_init(context);
        if (result < 0) throw AudioDSPError::conversionFailed(FFmpegAudioInput::describe(result));
        format_ = frame->format;
        rate_ = frame->sample_rate;
        channels_ = frame->ch_layout.nb_channels;
        sliceFrames_ = static_cast<int>(
            std::max<std::int64_t>(1, conversionSliceFrames / framesOutPerFrameIn(frame->sample_rate, outputRate)));
        roomLimit_ = static_cast<int>(std::min<std::int64_t>(conversionRoomFrames(frame->sample_rate, outputRate),
                                                             std::numeric_limits<int>::max()));
    }

    bool accepts(const AVFrame* frame) const {
        return frame->format == format_ && frame->sample_rate == rate_ && frame->ch_layout.nb_channels == channels_;
    }

    void convert(const AVFrame* frame, StereoOutput& output) {
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const std::size_t planeStride =
            static_cast<std::size_t>(av_get_bytes_per_sample(format)) * (planar ? 1 : static_cast<std::size_t>(channels_));
        planes_.resize(planar ? static_cast<std::size_t>(channels_) : 1);
        for (int offset = 0; offset < frame->nb_samples; offset += sliceFrames_) {
            const int count = std::min(sliceFrames_, frame->nb_samples - offset);
            for (std::size_t plane = 0; plane < planes_.size(); ++plane)
                planes_[plane] = frame->extended_data[plane] + static_cast<std::size_t>(offset) * planeStride;
            run(planes_.data(), count, output);
        }
    }

    void flush(StereoOutput& output) {
        while (swr_get_out_samples(context_.get(), 0) > 0)
            if (run(nullptr, 0, output) <= 0) break;
    }

private:
    int run(const std::uint8_t** input, int inputFrames, StereoOutput& output) {
        const int expected = swr_get_out_samples(context_.get(), inputFrames);
        if (expected < 0) throw AudioDSPError::conversionFailed(FFmpegAudioInput::describe(expected));
        // More than the room stays in the resampler (as input) for the next call.
        const int room = std::min(expected, roomLimit_);
        output.extend(static_cast<std::size_t>(room));
        std::uint8_t* targets[2] = {reinterpret_cast<std::uint8_t*>(output.leftEnd()),
                                    reinterpret_cast<std::uint8_t*>(output.rightEnd())};
        const int produced = swr_convert(context_.get(), targets, room, input, inputFrames);
        if (produced < 0) throw AudioDSPError::conversionFailed(FFmpegAudioInput::describe(produced));
        // A finite input can still filter to a value beyond float range.
        float* left = output.leftEnd();
        float* right = output.rightEnd();
        for (int i = 0; i < produced; ++i) {
            left[i] = finiteOrZero(left[i]);
            right[i] = finiteOrZero(right[i]);
        }
        output.commit(static_cast<std::size_t>(produced));
        return produced;
    }

    std::unique_ptr<SwrContext, ResamplerDeleter> context_;
    int format_ = -1;
    int rate_ = 0;
    int channels_ = 0;
    int sliceFrames_ = 1;
    int roomLimit_ = 1;
    std::vector<const std::uint8_t*> planes_;
};

std::int64_t decodeFrames(FFmpegAudioInput& input, int outputRate, int fileRate, StereoOutput& output);
void finishDecoding(const FFmpegAudioInput& input, std::int64_t sourceFrames, const StereoOutput& output,
                    const std::filesystem::path& url);

// Decodes the file into the output the caller makes for the rate: the whole buffer, or blocks
// for a sink. Returns the rate the samples carry.
template <typename MakeOutput>
double decodeFile(const std::filesystem::path& url, std::optional<double> targetSampleRate, MakeOutput makeOutput,
                  AudioDSPEngine::ReadSizes sizes = {});

StereoPCMBuffer decodeWholeFile(const std::filesystem::path& url, std::optional<double> targetSampleRate) {
    StereoOutput whole;
    const double rate = decodeFile(url, targetSampleRate, [&](double, std::int64_t reservation) -> StereoOutput& {
        if (reservation > 0) whole.reserve(static_cast<std::uint64_t>(reservation));
        return whole;
    });
    return StereoPCMBuffer(std::move(whole.left), std::move(whole.right), rate);
}

double streamFile(const std::filesystem::path& url, std::optional<double> targetSampleRate, std::size_t blockFrames,
                  const AudioDSPEngine::StereoBlockSink& sink, AudioDSPEngine::ReadSizes sizes) {
    std::optional<StereoOutput> blocks;
    return decodeFile(
        url, targetSampleRate,
        [&](double rate, std::int64_t) -> StereoOutput& {
            blocks.emplace(blockFrames, &sink, rate);
            return *blocks;
        },
        sizes);
}

template <typename MakeOutput>
double decodeFile(const std::filesystem::path& url, std::optional<double> targetSampleRate, MakeOutput makeOutput,
                  AudioDSPEngine::ReadSizes sizes) {
    FFmpegAudioInput input(url, sizes.bufferBytes > 0 ? sizes.bufferBytes : FFmpegAudioInput::defaultReadBytes);
    if (sizes.pcmPacketBytes > 0) input.setPCMPacketBytes(sizes.pcmPacketBytes);
    const int fileRate = input.sampleRate();
    if (fileRate <= 0) throw AudioDSPError::unreadableFile("The file declares no sample rate.");
    if (targetSampleRate && !(std::isfinite(*targetSampleRate) && *targetSampleRate > 0))
        throw AudioDSPError::conversionFailed("The target sample rate is not a positive number.");

    // The rate the buffer is labelled with. A file below the buffer's 8000 Hz floor is converted
    // up to it, so the samples match their label.
    const double labelRate = StereoPCMBuffer::flooredSampleRate(targetSampleRate.value_or(fileRate));
    if (labelRate > std::numeric_limits<int>::max())
        throw AudioDSPError::conversionFailed("The target sample rate is out of range.");
    const auto withinHalfHertz = [labelRate](int rate) { return std::abs(rate - labelRate) < 0.5; };
    const int outputRate = withinHalfHertz(fileRate) ? fileRate : static_cast<int>(std::lround(labelRate));

    std::int64_t declared = input.audibleFrameCount();
    // A raw PCM file cannot hold more frames than its bytes do.
    // and a compressed header's claim is trusted only so far beyond the file's size.
    const int bitsPerSample = av_get_exact_bits_per_sample(input.stream()->codecpar->codec_id);
    const bool lengthBoundedByBytes = bitsPerSample > 0 && input.channelCount() > 0;
    if (declared >= 0) {
        const std::uintmax_t bytes = input.fileSize();
        const auto byteBound = lengthBoundedByBytes
                                   ? bytes * 8 / static_cast<std::uintmax_t>(bitsPerSample * input.channelCount())
                                   : bytes * largestExpansionPerByte;
        declared = std::min<std::int64_t>(declared, static_cast<std::int64_t>(std::min<std::uintmax_t>(byteBound, INT64_MAX)));
    }
    if (declared > static_cast<std::int64_t>(largestFrameCount))
        throw AudioDSPError::unreadableFile(fmt::format("The file is too long (more than {} frames).", largestFrameCount));
    std::int64_t reservation = 0;
    if (declared > 0) {
        const double expected = std::ceil(static_cast<double>(declared) * outputRate / fileRate);
        if (expected + converterSlack > static_cast<double>(largestFrameCount))
            throw AudioDSPError::conversionFailed(
                fmt::format("The converted audio would be longer than {} frames.", largestFrameCount));
        // A little beyond the header's length: estimates of compressed files may fall short. A
        // conversion asks for room for its largest call near the end.
        const double margin = input.declaresExactLength() ? 1.0 : 1.01;
        const std::uint64_t slack =
            converterSlack + (outputRate == fileRate ? 0 : conversionRoomFrames(fileRate, outputRate));
        reservation = static_cast<std::int64_t>(
            std::min(static_cast<std::uint64_t>(expected * margin) + slack, largestInitialReservation));
        // Converting a very low rate up multiplies the frames: a small compressed file is never
        // given a reservation its size cannot explain (the buffer still grows as it decodes). A
        // PCM file's length is bounded by its bytes already, so its reservation is what the
        // conversion makes, and the buffer need not grow (and be copied) on the way.
        if (!lengthBoundedByBytes) {
            const std::uintmax_t sizeBound =
                std::min<std::uintmax_t>(input.fileSize(), largestInitialReservation) * largestExpansionPerByte +
                converterSlack;
            reservation = std::min<std::int64_t>(reservation, static_cast<std::int64_t>(sizeBound));
        }
    }
    StereoOutput& output = makeOutput(labelRate, reservation);

    std::int64_t sourceFrames = 0;
    const AVCodecParameters* parameters = input.stream()->codecpar;
    const std::optional<RawPCM> raw = rawPCM(parameters->codec_id);
    const int channelCount = parameters->ch_layout.nb_channels;
    const bool packed = raw && (parameters->block_align == 0 ||
                                parameters->block_align == raw->bytesPerSample * channelCount);
    if (packed && (channelCount == 1 || channelCount == 2) && fileRate == outputRate) {
        sourceFrames = readRawPCM(input, *raw, channelCount, output);
    } else {
        sourceFrames = decodeFrames(input, outputRate, fileRate, output);
    }
    output.deliver();
    finishDecoding(input, sourceFrames, output, url);
    return labelRate;
}

std::int64_t decodeFrames(FFmpegAudioInput& input, int outputRate, int fileRate, StereoOutput& output) {
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    std::unique_ptr<StereoResampler> resampler;
    std::int64_t sourceFrames = 0;
    while (input.receiveFrame(frame.get())) {
        const int channels = frame->ch_layout.nb_channels;
        if (frame->sample_rate <= 0) frame->sample_rate = fileRate;
        if (channels > 0 && frame->nb_samples > 0) {
            sourceFrames += frame->nb_samples;
            const bool direct = channels <= 2 && frame->sample_rate == outputRate;
            if (resampler && (direct || !resampler->accepts(frame.get()))) {
                resampler->flush(output);
                resampler.reset();
            }
            if (!direct || !convertDirectly(frame.get(), channels, output)) {
                if (!resampler) resampler = std::make_unique<StereoResampler>(frame.get(), outputRate);
                resampler->convert(frame.get(), output);
            }
        }
        av_frame_unref(frame.get());
    }
    if (resampler) resampler->flush(output);
    return sourceFrames;
}

void finishDecoding(const FFmpegAudioInput& input, std::int64_t sourceFrames, const StereoOutput& output,
                    const std::filesystem::path& url) {
    if (sourceFrames == 0) {
        if (input.rejectedPacketCount() > 0) throw AudioDSPError::unreadableFile(input.lastRejection());
        throw AudioDSPError::emptyAudio();
    }
    // Lossless files state their length: falling short of it, or reading a packet cut off by the
    // end of the file, means the file is damaged. Lossy files are taken as far as they decode.
    // Raw PCM is the exception: each frame stands alone, and a header that overstates its data
    // (a streaming writer's size of 0 or 0xFFFFFFFF, a recorder cut off mid-take) is read to the
    // last whole frame there, as players and editors do. A packet the decoder refuses still counts.
    if (input.declaresExactLength() &&
        (sourceFrames < input.declaredFrameCount() || input.corruptPacketCount() > 0)) {
        const bool isRawPCM = av_get_exact_bits_per_sample(input.stream()->codecpar->codec_id) > 0;
        if (!isRawPCM || input.rejectedPacketCount() > 0)
            throw AudioDSPError::unreadableFile("The file is truncated or damaged.");
        decodingLog().log(ZarnSystemLogType::info,
                          fmt::format("{} holds {} whole frames where its header states {}; read up to the last one",
                                      url.string(), sourceFrames, input.declaredFrameCount()));
    }
    if (output.totalFrames() == 0) throw AudioDSPError::emptyAudio();
}

} // namespace

namespace AudioDSPEngine {

StereoPCMBuffer loadStereoBuffer(const std::filesystem::path& url, std::optional<double> targetSampleRate) {
    try {
        return decodeWholeFile(url, targetSampleRate);
    } catch (const FFmpegAudioInput::Error& error) {
        throw AudioDSPError::unreadableFile(error.description());
    } catch (const std::bad_alloc&) {
        throw AudioDSPError::unreadableFile("Could not allocate PCM buffer.");
    }
}

double streamStereoBlocks(const std::filesystem::path& url, std::optional<double> targetSampleRate,
                          std::size_t blockFrames, const StereoBlockSink& sink) {
    return streamStereoBlocks(url, targetSampleRate, blockFrames, sink, ReadSizes{});
}

double streamStereoBlocks(const std::filesystem::path& url, std::optional<double> targetSampleRate,
                          std::size_t blockFrames, const StereoBlockSink& sink, ReadSizes sizes) {
    try {
        return streamFile(url, targetSampleRate, blockFrames, sink, sizes);
    } catch (const FFmpegAudioInput::Error& error) {
        throw AudioDSPError::unreadableFile(error.description());
    } catch (const std::bad_alloc&) {
        throw AudioDSPError::unreadableFile("Could not allocate PCM buffer.");
    }
}

AudioFileInfo inspectAudioFile(const std::filesystem::path& url) {
    const FFmpegAudioInput input(url);
    AudioFileInfo info;
    info.sampleRate = input.sampleRate();
    info.channelCount = input.channelCount();
    const std::int64_t frames = input.audibleFrameCount();
    info.duration = info.sampleRate > 0 && frames > 0 ? static_cast<double>(frames) / info.sampleRate : 0.0;
    return info;
}

} // namespace AudioDSPEngine
