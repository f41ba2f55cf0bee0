#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace sorvik::test {

// Writes interleaved samples as a 32-bit float WAV file, so the decoded samples are exact.
void writeFloatWAV(const std::filesystem::path& path, const std::vector<float>& interleaved, int channelCount,
                   int sampleRate);

// A deterministic interleaved test signal: two sines and a slow ramp, different per seed.
std::vector<float> testSignal(std::size_t frameCount, int channelCount, int seed, int sampleRate = 48000);

} // namespace sorvik::test
