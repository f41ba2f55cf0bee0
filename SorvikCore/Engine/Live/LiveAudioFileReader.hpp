#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Streams one audio file (opened as untrusted input by FFmpegAudioInput) as interleaved stereo
// 32-bit floats at the file's own rate: mono is doubled, channels past the second are dropped.
// Frames count from the first decoded sample (the encoder's delay is dropped, and its padding at
// the end), so frame positions are sample-exact in MP3, M4A, Vorbis and Opus.
class LiveAudioFileReader {
public:
    // Throws std::runtime_error with FFmpeg's reason when the file cannot be opened as audio.
    explicit LiveAudioFileReader(const std::string& path);
    ~LiveAudioFileReader();
    LiveAudioFileReader(const LiveAudioFileReader&) = delete;
    LiveAudioFileReader& operator=(const LiveAudioFileReader&) = delete;

    // Readers open in the process now: every file a live decoder holds open.
    static std::size_t openCount() noexcept;
    // Readers the calling thread has opened so far: the main thread's presses open none, while
    // the decoder threads open files the moment a press has scheduled them.
    static std::size_t openedOnThisThreadCount() noexcept;

    double sampleRate() const noexcept;
    // The length decoding gives as the file's headers tell it (FFmpegAudioInput::audibleFrameCount);
    // -1 when they tell none.
    std::int64_t lengthFrames() const noexcept;

    // Moves the next decoded frame to exactly `frame`, where the format allows it (PCM, whose
    // frames sit at known byte offsets); false, with nothing moved, where it does not. Call
    // before the first decodeNext. Throws std::runtime_error on a read failure.
    bool seekExactly(std::int64_t frame);

    // Appends the next decoded frames to `interleavedStereo`; false once the file is exhausted.
    // Throws std::runtime_error on a decoding failure.
    bool decodeNext(std::vector<float>& interleavedStereo);

private:
    struct State;
    std::unique_ptr<State> state_;
};
