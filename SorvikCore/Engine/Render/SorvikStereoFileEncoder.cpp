/*
 * Encodes stereo float audio into WAV, AIFF or M4A through FFmpeg. The constructor opens codec and
 * file and writes the header; write gathers samples into one reusable frame and passes each full
 * one through the codec to the muxer; finish flushes the remainder and completes the file. It must
 * therefore come last, once, after all writes. A whole buffer and a caller-fed stream share this
 * path, and failures surface as SorvikExportError.
 */
#include "SorvikCore/Engine/Render/SorvikStereoFileEncoder.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "SorvikCore/Engine/DSP/FFmpegLogging.hpp"
#include "SorvikCore/Engine/Render/SorvikExportError.hpp"
#include "SorvikCore/Models/StereoPCMBuffer.hpp"

namespace SorvikStereoFileEncoder {
namespace {

std::string ffmpegReason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Closes the output file only if it is still open: finish nulls pb when it closes the file, while
// an exception before that leaves the closing to this deleter. avformat_free_context does not
// close pb itself.
struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const {
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Full scale is 2^23 so that decoders dividing by 2^23 read the same values back;
// out-of-range samples saturate instead of wrapping.
inline std::int32_t toInt24(float sample) noexcept {
    // 0.5 gives 4194304 and -1.0 gives -8388608, but 1.0 gives 8388608, one past the top, and is
    // clamped to 8388607. Clamping has to precede the cast, because converting an out-of-range
    // float to an integer is undefined.
    const float scaled = std::nearbyint(sample * 8388608.0f);
    const float clamped = std::clamp(scaled, -8388608.0f, 8388607.0f);
    return static_cast<std::int32_t>(clamped);
}

// NaN and both infinities become silence, so an infinite sample is not turned into a full-scale
// click. It runs before toInt24, whose clamp would let NaN through to the cast.
inline float sanitised(float sample) noexcept { return std::isfinite(sample) ? sample : 0.0f; }

// AIFF sizes are 32-bit; the sound data chunk plus its headers must fit.
constexpr std::uint64_t aiffMaximumDataBytes = 0xFFFFFFFFull - 64;

} // namespace

class Encoder {
public:
    // `frameCount`: the whole length when known (checked against AIFF's sizes before writing).
    Encoder(double bufferSampleRate, std::optional<std::uint64_t> frameCount, const std::filesystem::path& path,
            const Settings& settings)
        : settings_(settings) {
        silenceFFmpegLog();
        const char* muxer = settings.container == Container::wav    ? "wav"
                            : settings.container == Container::aiff ? "aiff"
                                                                     : "ipod";
        AVFormatContext* rawFormat = nullptr;
        // The muxer is chosen by name, so the path's extension has no influence on the container.
        int status = avformat_alloc_output_context2(&rawFormat, nullptr, muxer, path.c_str());
        if (status < 0 || !rawFormat) throw SorvikExportError::writerCreationFailed(ffmpegReason(status));
        format_.reset(rawFormat);
        // No encoder tag in the file: exports of the same audio are byte-identical.
        format_->flags |= AVFMT_FLAG_BITEXACT;

        const AVCodecID codecId = settings.container == Container::wav    ? AV_CODEC_ID_PCM_S24LE
                                  : settings.container == Container::aiff ? AV_CODEC_ID_PCM_S24BE
                                                                           : AV_CODEC_ID_AAC;
        const AVCodec* codec = avcodec_find_encoder(codecId);
        if (!codec) throw SorvikExportError::writerCreationFailed("no encoder for " + std::string(avcodec_get_name(codecId)));

        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) throw SorvikExportError::writerCreationFailed("out of memory");
        const int sampleRate = static_cast<int>(std::lround(bufferSampleRate));
        // The negated comparison also rejects NaN. Only whole rates pass: 44100.5 rounds to 44101,
        // differs by 0.5 and is refused, since the codec stores an integer rate.
        if (!(bufferSampleRate > 0) || std::abs(bufferSampleRate - sampleRate) > 1e-6 || sampleRate <= 0)
            throw SorvikExportError::writerCreationFailed("unsupported sample rate " + std::to_string(bufferSampleRate));
        codec_->sample_rate = sampleRate;
        codec_->time_base = AVRational{1, sampleRate};
        av_channel_layout_default(&codec_->ch_layout, 2);
        codec_->flags |= AV_CODEC_FLAG_BITEXACT;
        if (settings.container == Container::m4a) {
            codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
            codec_->bit_rate = settings.aacBitRate;
            if (!sampleRateSupported(codec, sampleRate))
                throw SorvikExportError::writerCreationFailed(
                    "the AAC encoder does not accept " + std::to_string(sampleRate) + " Hz");
        } else {
            // FFmpeg has no 24-bit sample format, so the PCM encoders take 32-bit words and are
            // told that 24 bits count.
            codec_->sample_fmt = AV_SAMPLE_FMT_S32;
            codec_->bits_per_raw_sample = 24;
        }
        // Checked before avio_open, so an AIFF known to be too long fails without creating or
        // truncating the file.
        if (frameCount) checkLength(*frameCount);
        // Must be set before avcodec_open2: the codec then puts its configuration into extradata,
        // which avcodec_parameters_from_context copies to the stream for the container's header.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        status = avcodec_open2(codec_.get(), codec, nullptr);
        if (status < 0) throw SorvikExportError::writerCreationFailed(ffmpegReason(status));

        stream_ = avformat_new_stream(format_.get(), nullptr);
        if (!stream_) throw SorvikExportError::writerCreationFailed("out of memory");
        stream_->time_base = codec_->time_base;
        status = avcodec_parameters_from_context(stream_->codecpar, codec_.get());
        if (status < 0) throw SorvikExportError::writerCreationFailed(ffmpegReason(status));

        status = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (status < 0) throw SorvikExportError::writerCreationFailed(ffmpegReason(status));

        AVDictionary* options = nullptr;
        // Past 4 GiB a WAV file becomes RF64 instead of overflowing its sizes.
        if (settings.container == Container::wav) av_dict_set(&options, "rf64", "auto", 0);
        status = avformat_write_header(format_.get(), &options);
        // Freed before the status check so that a failed header does not leak the options left in
        // the dictionary.
        av_dict_free(&options);
        if (status < 0) throw SorvikExportError::writerCreationFailed(ffmpegReason(status));

        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) throw SorvikExportError::writeFailed("Unable to allocate write chunk buffer.");
        // PCM codecs report a frame size of 0 and accept any length, so chunkFrames applies; AAC
        // dictates its own size.
        frameCapacity_ = codec_->frame_size > 0 ? codec_->frame_size : chunkFrames;
        frame_->format = codec_->sample_fmt;
        frame_->nb_samples = static_cast<int>(frameCapacity_);
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        frame_->sample_rate = sampleRate;
        // Format, sample count and channel layout must be set by now, as they determine the size
        // of the allocation. The buffer holds frameCapacity_ frames.
        if (av_frame_get_buffer(frame_.get(), 0) < 0)
            throw SorvikExportError::writeFailed("Unable to allocate write chunk buffer.");
    }

    // Appends frames; an encoder frame goes out whenever one is full, so AAC frames keep their
    // fixed size however the caller cuts the audio.
    void write(const float* left, const float* right, std::size_t frameCount) {
        std::size_t done = 0;
        while (done < frameCount) {
            // The codec may still hold a reference to the samples sent last, in which case this
            // call gives the frame a fresh buffer. Checking only at the start of a frame is
            // enough, since a partly filled one has not been sent since.
            if (filled_ == 0) {
                const int status = av_frame_make_writable(frame_.get());
                if (status < 0) throw SorvikExportError::writeFailed(ffmpegReason(status));
            }
            // Takes what fits into the current frame. With a capacity of 1024, a call with 1500
            // frames sends 1024 and keeps 476; the next call first adds up to 548.
            const auto count = static_cast<std::int64_t>(
                std::min<std::size_t>(frameCount - done, static_cast<std::size_t>(frameCapacity_ - filled_)));
            fillFrame(left + done, right + done, filled_, count);
            filled_ += count;
            done += static_cast<std::size_t>(count);
            if (filled_ == frameCapacity_) sendFilled();
        }
    }

    // The order matters: the short last frame goes in, the null frame drains packets the codec
    // held back, and the trailer then completes the container. Writes are buffered, so a full disk
    // may show only in pb->error or on closing; both are checked before the export counts as
    // written.
    void finish() {
        if (filled_ > 0) sendFilled();
        send(nullptr);
        const int status = av_write_trailer(format_.get());
        if (status < 0) throw SorvikExportError::writeFailed(ffmpegReason(status));
        if (format_->pb->error < 0) throw SorvikExportError::writeFailed(ffmpegReason(format_->pb->error));
        const int closed = avio_closep(&format_->pb);
        if (closed < 0) throw SorvikExportError::writeFailed(ffmpegReason(closed));
    }

private:
    static bool sampleRateSupported(const AVCodec* codec, int sampleRate) {
        // A null list means the codec declares no restriction; otherwise the list ends with a 0.
        if (!codec->supported_samplerates) return true;
        for (const int* rate = codec->supported_samplerates; *rate; ++rate)
            if (*rate == sampleRate) return true;
        return false;
    }

    // A stereo frame takes 6 bytes, two channels of 3, so AIFF ends at 715827871 frames. Other
    // containers pass unchecked.
    void checkLength(std::uint64_t frameCount) const {
        if (settings_.container == Container::aiff && frameCount * 6 > aiffMaximumDataBytes)
            throw SorvikExportError::writerCreationFailed("the audio is too long for an AIFF file (4 GiB at most)");
    }

    void sendFilled() {
        // Repeated for each frame because a stream may start without a known length; it throws
        // before the frame that would cross the limit is encoded.
        checkLength(static_cast<std::uint64_t>(written_ + filled_));
        frame_->nb_samples = static_cast<int>(filled_);
        // The time base is one sample period, so the timestamp is the count of frames already
        // sent: 0, 1024, 2048 for a capacity of 1024.
        frame_->pts = written_;
        send(frame_.get());
        written_ += filled_;
        filled_ = 0;
    }

    // `at` counts stereo frames already in the frame. Planar float uses it directly in each
    // channel's plane; interleaved output doubles it.
    void fillFrame(const float* left, const float* right, std::int64_t at, std::int64_t count) {
        if (codec_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            auto* outLeft = reinterpret_cast<float*>(frame_->data[0]) + at;
            auto* outRight = reinterpret_cast<float*>(frame_->data[1]) + at;
            for (std::int64_t i = 0; i < count; ++i) {
                outLeft[i] = sanitised(left[i]);
                outRight[i] = sanitised(right[i]);
            }
        } else {
            // Interleaved 32-bit words carrying 24 significant bits.
            auto* out = reinterpret_cast<std::int32_t*>(frame_->data[0]) + 2 * at;
            for (std::int64_t i = 0; i < count; ++i) {
                // The sample goes into the upper 24 bits, which the encoder keeps: 4194304 becomes
                // 1073741824. Shifting as unsigned keeps negative values well defined.
                out[2 * i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(toInt24(sanitised(left[i]))) << 8);
                out[2 * i + 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(toInt24(sanitised(right[i]))) << 8);
            }
        }
    }

    // A null frame starts the final drain. Packets are read until the codec wants more input
    // (EAGAIN) or is empty (EOF), which leaves room for the next frame.
    void send(AVFrame* frame) {
        int status = avcodec_send_frame(codec_.get(), frame);
        if (status < 0) throw SorvikExportError::writeFailed(ffmpegReason(status));
        while (true) {
            status = avcodec_receive_packet(codec_.get(), packet_.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            if (status < 0) throw SorvikExportError::writeFailed(ffmpegReason(status));
            // The muxer may replace the stream's time base while writing the header, so timestamps
            // are converted from the codec's.
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // Takes over the packet's data and leaves packet_ blank for the next round.
            status = av_interleaved_write_frame(format_.get(), packet_.get());
            if (status < 0) throw SorvikExportError::writeFailed(ffmpegReason(status));
        }
    }

    Settings settings_;
    std::int64_t filled_ = 0;  // frames waiting in frame_
    std::int64_t written_ = 0; // frames sent to the encoder
    // These owners also clean up when the constructor throws halfway, since members already built
    // are destroyed.
    std::unique_ptr<AVFormatContext, FormatContextDeleter> format_;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    // Owned by format_, so it is never freed separately.
    AVStream* stream_ = nullptr;
    std::int64_t frameCapacity_ = chunkFrames;
};

// afterChunk receives the running total, not the chunk's size. An exception from it skips finish
// and leaves the file incomplete. An empty buffer triggers no callback but still gets a header and
// trailer.
void encode(const StereoPCMBuffer& buffer, const std::filesystem::path& path, const Settings& settings,
            const std::function<void(std::size_t framesWritten)>& afterChunk) {
    Encoder encoder(buffer.sampleRate, buffer.frameCount(), path, settings);
    const std::size_t frameCount = buffer.frameCount();
    if (!afterChunk) {
        encoder.write(buffer.left.data(), buffer.right.data(), frameCount);
    } else {
        // The encoder's frames do not depend on how the audio is cut, so the bytes stay the same.
        for (std::size_t done = 0; done < frameCount;) {
            const std::size_t count = std::min(frameCount - done, static_cast<std::size_t>(chunkFrames));
            encoder.write(buffer.left.data() + done, buffer.right.data() + done, count);
            done += count;
            afterChunk(done);
        }
    }
    encoder.finish();
}

Stream::Stream(const std::filesystem::path& path, const Settings& settings, double sampleRate,
               std::optional<std::uint64_t> frameCount)
    : encoder_(std::make_unique<Encoder>(sampleRate, frameCount, path, settings)) {}

// Defined where Encoder is complete, as deleting it requires. Without a prior finish, the file is
// closed but lacks its last frames and trailer.
Stream::~Stream() = default;

void Stream::write(const float* left, const float* right, std::size_t frameCount) {
    encoder_->write(left, right, frameCount);
}

void Stream::finish() { encoder_->finish(); }

} // namespace SorvikStereoFileEncoder
