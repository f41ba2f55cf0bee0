#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "SorvikCore/Models/StereoPCMBuffer.hpp"

// Test signals and fixture files for the offline audio tests, made at test time.
namespace audio_test {

std::vector<float> sine(double frequencyHz, double amplitude, double seconds, double sampleRate);
// Pink noise (Paul Kellet's refined filter over white noise) scaled to a peak-free RMS.
std::vector<float> pinkNoise(double seconds, double sampleRate, double rms, std::uint32_t seed);
// Voiced bursts of varying length and level with pauses between them, like speech.
std::vector<float> speechLike(double seconds, double sampleRate, std::uint32_t seed);
std::vector<float> scaled(std::vector<float> samples, double gainDB);
// FNV-1a over the samples' bytes, both channels: "the same samples" as one number.
std::uint64_t checksum(const StereoPCMBuffer& buffer);
std::vector<float> concatenated(std::vector<float> first, const std::vector<float>& second);

// Writes interleaved samples as a WAV file: 16 or 24-bit integer PCM, or 32-bit float.
enum class WAVEncoding { pcm16, pcm24, float32 };
void writeWAV(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int sampleRate,
              WAVEncoding encoding);

// Runs a program with arguments (no shell), quietly; returns its exit status.
int run(const std::vector<std::string>& arguments);
// Encodes `source` to `target` with the ffmpeg command-line tool and the given options.
void ffmpegEncode(const std::filesystem::path& source, const std::filesystem::path& target,
                  const std::vector<std::string>& options);

} // namespace audio_test
