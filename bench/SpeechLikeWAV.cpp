// Writes a speech-like stereo 24-bit WAV for the comparisons: voiced bursts with breath noise,
// pauses and slow level changes, different in each channel. Deterministic.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

void put(std::FILE* file, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xff), file);
}

std::vector<float> channel(std::size_t frames, double rate, std::uint32_t seed) {
    std::vector<float> samples(frames, 0.0f);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::size_t position = 0;
    double phase = 0;
    while (position < frames) {
        const auto burst = static_cast<std::size_t>((0.15 + 0.9 * unit(generator)) * rate);
        const auto pause = static_cast<std::size_t>((0.05 + 0.6 * unit(generator)) * rate);
        const double minutes = position / rate / 60.0;
        // A speaker drifting between about -30 and -12 dBFS over the minutes.
        const double levelDB = -21.0 + 6.0 * std::sin(minutes * 2.1) + 6.0 * (unit(generator) - 0.5);
        const double level = std::pow(10.0, levelDB / 20.0);
        const double pitch = 90.0 + 160.0 * unit(generator);
        for (std::size_t i = 0; i < burst && position + i < frames; ++i) {
            phase += 2.0 * M_PI * pitch / rate;
            const double envelope = std::sin(M_PI * i / burst);
            const double voiced = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase) +
                                  0.15 * std::sin(7 * phase) + 0.2 * (unit(generator) - 0.5);
            samples[position + i] = static_cast<float>(level * envelope * voiced);
        }
        position += burst + pause;
    }
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <out.wav> <seconds>\n", argv[0]);
        return 2;
    }
    const double rate = 48000;
    const auto frames = static_cast<std::size_t>(std::atof(argv[2]) * rate);
    const std::vector<float> left = channel(frames, rate, 1), right = channel(frames, rate, 2);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) return 1;
    const auto dataSize = static_cast<std::uint32_t>(frames * 6);
    std::fwrite("RIFF", 1, 4, file);
    put(file, 36 + dataSize, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put(file, 16, 4);
    put(file, 1, 2);
    put(file, 2, 2);
    put(file, 48000, 4);
    put(file, 48000 * 6, 4);
    put(file, 6, 2);
    put(file, 24, 2);
    std::fwrite("data", 1, 4, file);
    put(file, dataSize, 4);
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
