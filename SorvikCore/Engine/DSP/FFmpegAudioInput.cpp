#include "SorvikCore/Engine/DSP/FFmpegAudioInput.hpp"
#include "SorvikCore/Engine/DSP/FFmpegLogging.hpp"

#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/DSP/MP3GaplessInfo.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
}

namespace {

// The demuxers of the formats that are read (the MP4 family shares one, Vorbis and Opus come in Ogg).
constexpr const char* allowedFormats = "wav,aiff,mp3,mov,mp4,m4a,flac,ogg";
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

std::string formatNotReadText(const std::string& formatName) {
    const std::string what = formatName.empty() ? "The file is not in a format that is read"
                                                 : formatName + " files are not read";
    return what + "; the formats read are " + FFmpegAudioInput::formatsReadList(" and ") + ".";
}

} // namespace

std::string FFmpegAudioInput::formatsReadList(std::string_view lastJoin) {
    std::string text;
    for (std::size_t index = 0; index < formatsRead.size(); ++index) {
        if (index > 0) text += index + 1 == formatsRead.size() ? lastJoin : std::string_view(", ");
        text += formatsRead[index];
    }
    return text;
}

FFmpegAudioInput::FormatNotRead::FormatNotRead(std::string formatName)
    : Error(formatNotReadText(formatName)), formatName_(std::move(formatName)) {}

std::string FFmpegAudioInput::describe(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return text;
}

FFmpegAudioInput::FFmpegAudioInput(const std::filesystem::path& path, int readBytes) {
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

    const int ioBufferSize = std::max(readBytes, 4096);
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(ioBufferSize)));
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

    // The name only serves the probe's extension hint; FFmpeg never opens it.
    const std::string probeName = path.filename().string();
    // Probed here rather than inside the open, which refuses a format off the list with a bare
    // "Invalid argument": a person is told what the file is and what is read instead.
    const AVInputFormat* detected = nullptr;
    int result = av_probe_input_buffer2(io_, &detected, probeName.c_str(), nullptr, 0, 0);
    if (result < 0 || !detected || av_match_list(detected->name, allowedFormats, ',') <= 0) {
        const std::string formatName = detected ? (detected->long_name ? detected->long_name : detected->name) : "";
        release();
        if (result < 0 && result != AVERROR_INVALIDDATA) throw Error(describe(result));
        throw FormatNotRead(formatName);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Still set: the list stays the open's own bound too.
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    result = avformat_open_input(&format_, probeName.c_str(), detected, &options);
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
    audibleFrames_ = findAudibleFrameCount();
    // MP4's edit list gives the length without the encoder's padding, but FFmpeg decodes the
    // last frame whole (an AAC frame is 1024 samples): the padding is cut here. Ogg's last
    // granule position is the exact length; FFmpeg's own cut of a Vorbis stream's last packet
    // can take a short block's worth too many, so that cut is left out and this one made.
    const bool isOgg = av_match_list(format_->iformat->name, "ogg", ',') > 0;
    if ((isOgg || av_match_list(format_->iformat->name, "mov", ',') > 0) && audibleFrames_ > 0)
        frameLimit_ = audibleFrames_;
    ignoresEndTrim_ = isOgg && stream()->codecpar->codec_id == AV_CODEC_ID_VORBIS && frameLimit_ > 0;
}

std::int64_t FFmpegAudioInput::findAudibleFrameCount() const {
    const std::int64_t declared = declaredFrameCount();
    if (declared < 0) return declared;
    const AVStream* audio = stream();
    const int rate = sampleRate();
    const AVCodecID codec = audio->codecpar->codec_id;
    if (codec == AV_CODEC_ID_OPUS && av_match_list(format_->iformat->name, "ogg", ',') > 0) {
        // Ogg counts Opus's pre-skip into the stream (MP4's edit list leaves it out); the decoder drops it.
        return std::max<std::int64_t>(declared - audio->codecpar->initial_padding, 0);
    }
    if (codec == AV_CODEC_ID_MP3 && av_match_list(format_->iformat->name, "mp3", ',') > 0) {
        // The length FFmpeg states is every frame's samples; decoding skips the delay the LAME
        // tag notes (plus the decoder's own 529) and stops before the padding. Taken only where
        // FFmpeg read the same tag: its length and start agree with the tag's.
        const auto info = MP3GaplessInfo::read(descriptor_);
        if (!info || audio->duration == AV_NOPTS_VALUE || audio->start_time == AV_NOPTS_VALUE) return declared;
        constexpr int decoderDelay = 529;
        const AVRational samples{1, rate};
        const bool sameTag = av_rescale_q(audio->duration, audio->time_base, samples) == info->totalSamples() &&
                             av_rescale_q(audio->start_time, audio->time_base, samples) ==
                                 info->encoderDelay + decoderDelay;
        return sameTag ? info->audibleSamples() : declared;
    }
    return declared;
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
        if (result == 0) {
            if (frameLimit_ < 0) return true;
            const std::int64_t remaining = frameLimit_ - framesReceived_;
            if (remaining <= 0) {
                av_frame_unref(frame);
                return false;
            }
            if (frame->nb_samples > remaining) frame->nb_samples = static_cast<int>(remaining);
            framesReceived_ += frame->nb_samples;
            return true;
        }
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
        if (ignoresEndTrim_) {
            std::size_t size = 0;
            // Skip samples side data: the samples to drop at the start, then at the end (32 bits each).
            if (std::uint8_t* skip = av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, &size); skip && size >= 8)
                std::memset(skip + 4, 0, 4);
        }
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
    // Counted from the start again; from anywhere else the count is lost, and the limit with it.
    framesReceived_ = 0;
    if (seconds > 0) frameLimit_ = -1;
}
