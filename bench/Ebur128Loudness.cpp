// The libebur128 peer of the loudness comparison: streams a PCM WAV file (16, 24 or 32-bit
// integer, or 32-bit float) through libebur128 and prints the integrated loudness.
// With --true-peak it also asks libebur128 for the true peak.
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <ebur128.h>

namespace {

// Assembles the value byte by byte, whatever the host's byte order: 44 AC 00 00 gives 44100. The
// top byte is widened first because shifting it as a signed int could overflow.
std::uint32_t little32(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
}

} // namespace

int main(int argc, char** argv) {
    bool truePeak = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Anything but the flag is taken as the path, and the last one given wins.
        if (std::strcmp(argv[i], "--true-peak") == 0)
            truePeak = true;
        else
            path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: %s [--true-peak] <file.wav>\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    unsigned char header[12];
    if (std::fread(header, 1, 12, file) != 12 || std::memcmp(header, "RIFF", 4) || std::memcmp(header + 8, "WAVE", 4)) {
        std::fprintf(stderr, "not a WAV file\n");
        return 1;
    }
    unsigned channels = 0, rate = 0, bits = 0, formatTag = 0;
    std::uint32_t dataSize = 0;
    // Walks the chunks until "data", leaving the file at the first sample. A "fmt " chunk has to
    // come earlier; without one the channel count stays 0 and the encoding check below refuses the
    // file.
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, file) != 8) {
            std::fprintf(stderr, "no data chunk\n");
            return 1;
        }
        const std::uint32_t size = little32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::vector<unsigned char> format(size);
            if (std::fread(format.data(), 1, size, file) != size || size < 16) return 1;
            formatTag = format[0] | (format[1] << 8);
            channels = format[2] | (format[3] << 8);
            rate = little32(format.data() + 4);
            bits = format[14] | (format[15] << 8);
            // 0xFFFE marks the extensible format, whose actual tag is the first two bytes of the
            // sub-format at offset 24, so at least 26 bytes are needed.
            if (formatTag == 0xFFFE && size >= 26) formatTag = format[24] | (format[25] << 8);
            if (size & 1) std::fgetc(file);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataSize = size;
            break;
        } else {
            // Chunks are padded to an even length: one of 5 bytes is skipped as 6.
            std::fseek(file, size + (size & 1), SEEK_CUR);
        }
    }
    const bool isFloat = formatTag == 3;
    if (!channels || !rate || (isFloat && bits != 32) || (!isFloat && bits != 16 && bits != 24 && bits != 32)) {
        std::fprintf(stderr, "unsupported WAV encoding\n");
        return 1;
    }

    // libebur128 fixes its measurements at creation, so the true peak has to be asked for here to
    // be readable at the end.
    const int mode = EBUR128_MODE_I | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0);
    ebur128_state* state = ebur128_init(channels, rate, mode);
    const std::size_t bytesPerFrame = channels * (bits / 8);
    const std::size_t framesPerRead = 1 << 16;
    std::vector<unsigned char> raw(framesPerRead * bytesPerFrame);
    std::vector<std::int32_t> integers(framesPerRead * channels);
    // Counts whole frames only: 1000 bytes of 24-bit stereo are 166 frames, and the last 4 bytes
    // are left unread.
    std::size_t remaining = dataSize / bytesPerFrame;
    while (remaining > 0) {
        const std::size_t wanted = remaining < framesPerRead ? remaining : framesPerRead;
        const std::size_t frames = std::fread(raw.data(), bytesPerFrame, wanted, file);
        // A file shorter than its header claims ends the loop here, and the loudness covers the
        // frames that were read.
        if (frames == 0) break;
        remaining -= frames;
        const std::size_t samples = frames * channels;
        if (isFloat) {
            // The bytes are handed over as they lie in the file, which relies on a little-endian
            // host.
            ebur128_add_frames_float(state, reinterpret_cast<const float*>(raw.data()), frames);
        } else if (bits == 16) {
            ebur128_add_frames_short(state, reinterpret_cast<const short*>(raw.data()), frames);
        } else if (bits == 32) {
            ebur128_add_frames_int(state, reinterpret_cast<const int*>(raw.data()), frames);
        } else {
            for (std::size_t i = 0; i < samples; ++i) {
                const unsigned char* bytes = raw.data() + 3 * i;
                // Puts the 24 bits in the top three bytes of the integer, so the sign bit lands in
                // place and full scale matches 32-bit audio. FF FF 7F becomes 0x7FFFFF00, and FF
                // FF FF (-1) becomes -256.
                integers[i] = static_cast<std::int32_t>((std::uint32_t(bytes[0]) << 8) | (std::uint32_t(bytes[1]) << 16) |
                                                        (std::uint32_t(bytes[2]) << 24));
            }
            ebur128_add_frames_int(state, integers.data(), frames);
        }
    }
    std::fclose(file);

    double loudness = 0;
    ebur128_loudness_global(state, &loudness);
    std::printf("integrated %.3f LUFS\n", loudness);
    if (truePeak) {
        double largest = 0;
        // The library answers per channel with a linear amplitude, so the largest is picked before
        // converting: 0.5 prints as -6.021. Digital silence prints -120, since zero has no
        // logarithm.
        for (unsigned channel = 0; channel < channels; ++channel) {
            double peak = 0;
            ebur128_true_peak(state, channel, &peak);
            if (peak > largest) largest = peak;
        }
        std::printf("true peak %.3f dBTP\n", largest > 0 ? 20 * std::log10(largest) : -120.0);
    }
    ebur128_destroy(&state);
    return 0;
}
