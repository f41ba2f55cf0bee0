#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sorvik::test {

// Writes interleaved 32-bit float samples as a WAV file, so the decoded samples are exact.
void writeFloatWAV(const std::filesystem::path& path, const std::vector<float>& interleaved, int channelCount,
                   int sampleRate);

// A deterministic test signal: a sum of two sines with a slow ramp, different per seed.
std::vector<float> testSignal(std::size_t frameCount, int channelCount, int seed, int sampleRate = 48000);

// Runs ffmpeg (argument vector, no shell) quietly; true on success.
bool runFFmpeg(const std::vector<std::string>& arguments);

} // namespace sorvik::test
