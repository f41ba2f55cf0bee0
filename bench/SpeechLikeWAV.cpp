// Writes a speech-like stereo 24-bit 48 kHz WAV for the comparisons, different in each channel.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSignals.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <out.wav> <seconds>\n", argv[0]);
        return 2;
    }
    const double rate = 48000;
    const auto frames = static_cast<std::size_t>(std::atof(argv[2]) * rate);
    const std::vector<float> left = bench::speechLikeChannel(frames, rate, 1);
    const std::vector<float> right = bench::speechLikeChannel(frames, rate, 2);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) return 1;
    bench::writeWAVHeader(file, frames, 2, 48000, 24, false);
    std::vector<unsigned char> bytes(frames * 6);
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double sample = std::fmax(-1.0, std::fmin(1.0, (c ? right : left)[i]));
            const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(sample * 8388607)));
            for (int b = 0; b < 3; ++b) bytes[6 * i + 3 * c + b] = static_cast<unsigned char>((value >> (8 * b)) & 0xff);
        }
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return std::fclose(file) == 0 ? 0 : 1;
}
