#include "SorvikCore/Engine/DSP/FFmpegAudioInput.hpp"
#include "SorvikCore/Engine/DSP/FFmpegLogging.hpp"

#include "Platform/Paths/ZarnPaths.hpp"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace {

// The demuxers of the five input formats (the MP4 family shares one demuxer).
constexpr const char* allowedFormats = "wav,aiff,mp3,mov,mp4,m4a,flac";
constexpr int ioBufferSize = 1 << 18;
constexpr int largePacketSize = 1 << 20;

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    const int descriptor = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, static_cast<size_t>(size));
        if (count > 0) return static_cast<int>(count);
        if (count == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    const int descriptor = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(descriptor, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(descriptor, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<std::int64_t>(position);
}

} // namespace

std::string FFmpegAudioInput::describe(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return text;
}

FFmpegAudioInput::FFmpegAudioInput(const std::filesystem::path& path) {
    silenceFFmpegLog();
    const std::string name = path.string();
    if (!ZarnPaths::canNameFile(path)) throw Error(name + ": " + std::strerror(ENOENT));
    // Non-blocking, so that a FIFO cannot hold the open; it is refused just below anyway.
    descriptor_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) throw Error(name + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        descriptor_ = -1;
        throw Error(name + ": not a regular file");
    }
    fileSize_ = static_cast<std::uintmax_t>(status.st_size);
    const int flags = ::fcntl(descriptor_, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);

    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    io_ = ioBuffer ? avio_alloc_context(ioBuffer, ioBufferSize, 0, &descriptor_, readPacket, nullptr, seekTo) : nullptr;
    format_ = avformat_alloc_context();
    packet_ = av_packet_alloc();
    if (!io_ || !format_ || !packet_) {
        if (!io_) av_free(ioBuffer);
        release();
        throw Error("Cannot allocate memory");
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    // The name only serves the probe's extension hint; FFmpeg never opens it.
    const std::string probeName = path.filename().string();
    int result = avformat_open_input(&format_, probeName.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        // avformat_open_input frees the context on failure.
        format_ = nullptr;
        release();
        throw Error(describe(result));
    }
    result = avformat_find_stream_info(format_, nullptr);
    if (result >= 0) result = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (result < 0) {
        const std::string reason = result == AVERROR_STREAM_NOT_FOUND ? "No audio stream in the file" : describe(result);
        release();
        throw Error(reason);
    }
    streamIndex_ = result;
    // Large WAV packets: fewer trips through the demuxer and decoder for long files. Set only
    // now: the WAV demuxer probes its first packets for a compressed stream in disguise, and
    // with megabyte packets that probe scanned megabytes (most of an open's time).
    setPCMPacketBytes(largePacketSize);
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = static_cast<int>(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

FFmpegAudioInput::~FFmpegAudioInput() { release(); }

void FFmpegAudioInput::setPCMPacketBytes(int bytes) noexcept {
    // Only a demuxer with options has an option table at the head of its private data.
    if (format_->iformat->priv_class && format_->priv_data) av_opt_set_int(format_->priv_data, "max_size", bytes, 0);
}

void FFmpegAudioInput::release() noexcept {
    avcodec_free_context(&decoder_);
    av_packet_free(&packet_);
    if (format_) avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

AVStream* FFmpegAudioInput::stream() const noexcept { return format_->streams[streamIndex_]; }

int FFmpegAudioInput::sampleRate() const noexcept { return stream()->codecpar->sample_rate; }

int FFmpegAudioInput::channelCount() const noexcept { return stream()->codecpar->ch_layout.nb_channels; }

std::int64_t FFmpegAudioInput::declaredFrameCount() const noexcept {
    const AVStream* audio = stream();
    const int rate = sampleRate();
    if (rate <= 0) return -1;
    if (audio->duration != AV_NOPTS_VALUE && audio->duration >= 0)
        return av_rescale_q(audio->duration, audio->time_base, AVRational{1, rate});
    if (format_->duration != AV_NOPTS_VALUE && format_->duration >= 0)
        return av_rescale_q(format_->duration, AV_TIME_BASE_Q, AVRational{1, rate});
    return -1;
}

bool FFmpegAudioInput::declaresExactLength() const noexcept {
    const AVStream* audio = stream();
    if (audio->duration == AV_NOPTS_VALUE || audio->duration < 0) return false;
    const AVCodecID codec = audio->codecpar->codec_id;
    // Raw PCM lengths come from the header's data size, FLAC's from its stream information.
    return codec == AV_CODEC_ID_FLAC || av_get_exact_bits_per_sample(codec) > 0;
}

void FFmpegAudioInput::openDecoder() {
    const AVCodecParameters* parameters = stream()->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) throw Error("No decoder for the file's audio format");
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_) throw Error("Cannot allocate memory");
    int result = avcodec_parameters_to_context(decoder_, parameters);
    if (result >= 0) result = avcodec_open2(decoder_, codec, nullptr);
    if (result < 0) {
        avcodec_free_context(&decoder_);
        throw Error(describe(result));
    }
}

bool FFmpegAudioInput::receiveFrame(AVFrame* frame) {
    if (!decoder_) openDecoder();
    for (;;) {
        int result = avcodec_receive_frame(decoder_, frame);
        if (result == 0) return true;
        if (result == AVERROR_EOF) return false;
        if (result != AVERROR(EAGAIN)) {
            ++rejectedPackets_;
            lastRejection_ = describe(result);
            if (result != AVERROR_INVALIDDATA) throw Error(lastRejection_);
            continue;
        }
        if (draining_) return false;
        result = av_read_frame(format_, packet_);
        if (result == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(decoder_, nullptr);
            continue;
        }
        if (result < 0) throw Error(describe(result));
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            continue;
        }
        // Demuxers flag a packet cut short by the end of the file.
        if (packet_->flags & AV_PKT_FLAG_CORRUPT) ++corruptPackets_;
        result = avcodec_send_packet(decoder_, packet_);
        av_packet_unref(packet_);
        if (result < 0 && result != AVERROR(EAGAIN)) {
            ++rejectedPackets_;
            lastRejection_ = describe(result);
            if (result != AVERROR_INVALIDDATA) throw Error(lastRejection_);
        }
    }
}

const AVPacket* FFmpegAudioInput::nextPacket() {
    for (;;) {
        av_packet_unref(packet_);
        const int result = av_read_frame(format_, packet_);
        if (result == AVERROR_EOF) return nullptr;
        if (result < 0) throw Error(describe(result));
        if (packet_->stream_index != streamIndex_) continue;
        if (packet_->flags & AV_PKT_FLAG_CORRUPT) ++corruptPackets_;
        return packet_;
    }
}

void FFmpegAudioInput::seek(double seconds) {
    if (!decoder_) openDecoder();
    const AVStream* audio = stream();
    const std::int64_t target = av_rescale_q(static_cast<std::int64_t>(seconds * AV_TIME_BASE), AV_TIME_BASE_Q,
                                             audio->time_base);
    const int result = avformat_seek_file(format_, streamIndex_, INT64_MIN, target, target, 0);
    if (result < 0) throw Error(describe(result));
    avcodec_flush_buffers(decoder_);
    draining_ = false;
}
