/*
 * Makes repeatable test audio and writes it as WAV. speechLikeChannel fills one channel from a
 * seed; writeSpeechLikeWAV calls it for each channel, writes the header and then packs the samples
 * as interleaved 24-bit integers. The header states the data size, so the frame count must be
 * known before the first sample goes out.
 */
#pragma once

// The speech-like test signal and the WAV header the bench programs share.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <random>
#include <vector>

namespace bench {

// Voiced bursts with breath noise, pauses and a level drifting between about -30 and -12 dBFS
// over the minutes; deterministic for a seed.
inline std::vector<float> speechLikeChannel(std::size_t frames, double rate, std::uint32_t seed) {
    std::vector<float> samples(frames, 0.0f);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::size_t position = 0;
    double phase = 0;
    while (position < frames) {
        // A burst lasts 0.15 to 1.05 s, 7200 to 50400 frames at 48 kHz. The order of the draws
        // shapes the signal: adding or moving one changes everything generated after it for the
        // same seed.
        const auto burst = static_cast<std::size_t>((0.15 + 0.9 * unit(generator)) * rate);
        const auto pause = static_cast<std::size_t>((0.05 + 0.6 * unit(generator)) * rate);
        const double minutes = position / rate / 60.0;
        // The sine swings 6 dB either way about every three minutes and the random part adds up to
        // 3 dB either way, hence -21 ± 9 dB.
        const double levelDB = -21.0 + 6.0 * std::sin(minutes * 2.1) + 6.0 * (unit(generator) - 0.5);
        const double level = std::pow(10.0, levelDB / 20.0);
        const double pitch = 90.0 + 160.0 * unit(generator);
        for (std::size_t i = 0; i < burst && position + i < frames; ++i) {
            // The phase carries on from burst to burst, while the half-sine envelope starts at
            // zero and falls back towards it, so a change of pitch makes no click.
            phase += 2.0 * M_PI * pitch / rate;
            const double envelope = std::sin(M_PI * i / burst);
            // The parts add up to at most 2.05, which at the loudest level of -12 dB (0.251) peaks
            // near 0.51, below full scale.
            const double voiced = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase) +
                                  0.15 * std::sin(7 * phase) + 0.2 * (unit(generator) - 0.5);
            samples[position + i] = static_cast<float>(level * envelope * voiced);
        }
        // The pause needs no writing because the vector starts out as zeros.
        position += burst + pause;
    }
    return samples;
}

inline void putLittleEndian(std::FILE* file, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xff), file);
}

// A canonical 44-byte header: integer PCM, or IEEE float when `isFloat`.
inline void writeWAVHeader(std::FILE* file, std::size_t frames, unsigned channels, unsigned rate, unsigned bits,
                           bool isFloat) {
    // Bytes in one frame over all channels: 2 channels of 24 bits give 6.
    const unsigned blockAlign = channels * bits / 8;
    const auto dataSize = static_cast<std::uint32_t>(frames * blockAlign);
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out its own 8 bytes, so it counts the other 36 of the 44 header bytes
    // plus the data.
    putLittleEndian(file, 36 + dataSize, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    putLittleEndian(file, 16, 4);
    putLittleEndian(file, isFloat ? 3 : 1, 2);
    putLittleEndian(file, channels, 2);
    putLittleEndian(file, rate, 4);
    putLittleEndian(file, rate * blockAlign, 4);
    putLittleEndian(file, blockAlign, 2);
    putLittleEndian(file, bits, 2);
    std::fwrite("data", 1, 4, file);
    putLittleEndian(file, dataSize, 4);
}

// A 24-bit WAV of speech-like audio, each channel its own (seeds `seed`, `seed` + 1, ...).
inline void writeSpeechLikeWAV(const std::filesystem::path& path, double seconds, unsigned rate, unsigned channels,
                               std::uint32_t seed = 1) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::vector<float>> signal;
    for (unsigned c = 0; c < channels; ++c) signal.push_back(speechLikeChannel(frames, rate, seed + c));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path.string());
    writeWAVHeader(file, frames, channels, rate, 24, false);
    std::vector<unsigned char> bytes(frames * 3 * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            // Clamping first keeps the result within ±8388607, which fits 24 bits. The unsigned
            // copy then yields two's complement bytes: -1 becomes FF FF FF.
            const double sample = std::fmax(-1.0, std::fmin(1.0, signal[c][i]));
            const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(sample * 8388607)));
            for (int b = 0; b < 3; ++b)
                bytes[3 * (channels * i + c) + b] = static_cast<unsigned char>((value >> (8 * b)) & 0xff);
        }
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes what stdio still buffers, so a full disk may only show here.
    if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
}

} // namespace bench
