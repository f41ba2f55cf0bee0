#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/ZarnError.hpp"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

// One audio file opened for FFmpeg as untrusted input. Only a regular local file is accepted
// (no folder, FIFO or device). FFmpeg reads it through our own descriptor, so no protocol is
// ever parsed from the path, nested opens are limited to the file protocol, and only the WAV,
// AIFF, MP3, MP4/M4A, FLAC and Ogg demuxers may take it: no playlist, concat or network demuxer.
// Shared by the offline decoder and the live engine's streaming decoder.
class FFmpegAudioInput {
public:
    // Why a file could not be opened or read; the description is FFmpeg's or the system's.
    class Error : public ZarnError {
    public:
        using ZarnError::ZarnError;
    };
    // A file in a format that is not read (WavPack, WMA, ...), or in none that is recognised.
    class FormatNotRead : public Error {
    public:
        // `formatName`: what FFmpeg recognised the file as; empty when it recognised nothing.
        explicit FormatNotRead(std::string formatName);
        const std::string& formatName() const noexcept { return formatName_; }

    private:
        std::string formatName_;
    };

    // The formats that are read, as a person names them.
    static constexpr std::array<std::string_view, 7> formatsRead = {"WAV",  "AIFF",       "MP3", "M4A",
                                                                   "FLAC", "Ogg Vorbis", "Opus"};
    // "WAV, AIFF, ... and Opus", with `lastJoin` (" and ") before the last.
    static std::string formatsReadList(std::string_view lastJoin);

    // What each read from the file asks for, unless told otherwise.
    static constexpr int defaultReadBytes = 1 << 18;

    // Opens the file and picks its best audio stream. Throws Error. `readBytes` is the size of
    // the buffer the file is read through (a reader that holds many inputs at once wants less).
    explicit FFmpegAudioInput(const std::filesystem::path& path, int readBytes = defaultReadBytes);
    ~FFmpegAudioInput();
    FFmpegAudioInput(const FFmpegAudioInput&) = delete;
    FFmpegAudioInput& operator=(const FFmpegAudioInput&) = delete;

    AVFormatContext* formatContext() const noexcept { return format_; }
    AVStream* stream() const noexcept;
    int sampleRate() const noexcept;
    int channelCount() const noexcept;
    // The stream's declared length in frames at its own rate, or -1 when the header gives none.
    std::int64_t declaredFrameCount() const noexcept;
    // The length decoding gives, as far as the headers tell without decoding: the declared
    // length less the encoder's delay and padding where the file notes them (MP3's LAME tag,
    // Opus's pre-skip; an M4A's edit list leaves them out already). -1 when unknown.
    std::int64_t audibleFrameCount() const noexcept { return audibleFrames_; }
    // Whether the declared length is exact (PCM and FLAC), so a shorter decode means damage.
    bool declaresExactLength() const noexcept;
    std::uintmax_t fileSize() const noexcept { return fileSize_; }

    // The next decoded frame of the stream into `frame`; false at the end. The decoder is opened
    // on first use. Packets the decoder rejects as invalid are skipped (as players do) and
    // counted; other failures throw Error. The encoder's delay is dropped, and so is its padding
    // at the end (the frames past audibleFrameCount()) until a seek elsewhere than the start.
    bool receiveFrame(AVFrame* frame);
    // The next undecoded packet of the stream, for callers that read raw PCM themselves;
    // nullptr at the end. Valid until the next call. Do not mix with receiveFrame.
    const AVPacket* nextPacket();
    int rejectedPacketCount() const noexcept { return rejectedPackets_; }
    const std::string& lastRejection() const noexcept { return lastRejection_; }
    // Packets the demuxer read short (a file cut off in the middle of its data).
    int corruptPacketCount() const noexcept { return corruptPackets_; }

    // Moves the next frame to about `seconds` from the start (for streaming playback).
    void seek(double seconds);
    // The size of the packets a WAV file is read in from now on (a mebibyte after the open; a
    // streaming reader that holds a few decoders at once wants less). Other formats ignore it.
    void setPCMPacketBytes(int bytes) noexcept;

    // FFmpeg's text for an error code.
    static std::string describe(int errorCode);

private:
    void openDecoder();
    void release() noexcept;
    std::int64_t findAudibleFrameCount() const;

    int descriptor_ = -1;
    std::uintmax_t fileSize_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    int streamIndex_ = -1;
    std::int64_t audibleFrames_ = -1;
    // Where decoded frames stop, counted from the first; -1 for no limit.
    std::int64_t frameLimit_ = -1;
    std::int64_t framesReceived_ = 0;
    bool ignoresEndTrim_ = false;
    bool draining_ = false;
    int rejectedPackets_ = 0;
    int corruptPackets_ = 0;
    std::string lastRejection_;
};
