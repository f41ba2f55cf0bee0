#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What an MP3 encoder notes about its own delay and padding: the Xing (or Info) frame that opens
// the file holds the count of audio frames, and the LAME tag inside it the samples the encoder
// put before and after the audio. FFmpeg drops both while decoding but states the length with
// them, so inspection takes the audible length from here.
struct MP3GaplessInfo {
    std::int64_t frameCount = 0; // audio frames, the info frame itself not counted
    int samplesPerFrame = 0;     // 1152 for MPEG-1, 576 for MPEG-2 and 2.5
    int encoderDelay = 0;
    int encoderPadding = 0;

    std::int64_t totalSamples() const { return frameCount * samplesPerFrame; }
    std::int64_t audibleSamples() const { return totalSamples() - encoderDelay - encoderPadding; }

    // The info frame at the start of `bytes` (its 4-byte header first). Nothing without a frame
    // count or without delays from a LAME or FFmpeg encoder (others note none that decoders use).
    static std::optional<MP3GaplessInfo> parseInfoFrame(std::string_view bytes);
    // The info frame of the file open as `descriptor`, after any ID3v2 tags; read with pread,
    // so the descriptor's offset stays where it was.
    static std::optional<MP3GaplessInfo> read(int descriptor);
};
