/*
 * Generates repeatable interleaved signals and stores interleaved samples as float WAV files. Both
 * functions place a sample at frame * channels + channel, so the output of testSignal can go
 * straight into writeFloatWAV.
 */
#include "LiveAudioTestFiles.hpp"

#include "Support/AudioTestSignals.hpp"

#include <cmath>
#include <numbers>

namespace sorvik::test {

void writeFloatWAV(const std::filesystem::path& path, const std::vector<float>& interleaved, int channelCount,
                   int sampleRate) {
    const auto channels = static_cast<std::size_t>(channelCount);
    std::vector<std::vector<float>> planar(channels, std::vector<float>(interleaved.size() / channels));
    // The bound covers whole frames only: seven stereo samples give three frames and the seventh
    // is dropped. channelCount must be at least 1, as it divides here and planar[0] is read.
    for (std::size_t index = 0; index < planar[0].size() * channels; ++index) {
        planar[index % channels][index / channels] = interleaved[index];
    }
    audio_test::writeWAV(path, planar, sampleRate, audio_test::WAVEncoding::float32);
}

std::vector<float> testSignal(std::size_t frameCount, int channelCount, int seed, int sampleRate) {
    std::vector<float> samples(frameCount * static_cast<std::size_t>(channelCount));
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        const double time = static_cast<double>(frame) / sampleRate;
        for (int channel = 0; channel < channelCount; ++channel) {
            const double first = std::sin(2 * std::numbers::pi * (220.0 + 37.0 * seed + 11.0 * channel) * time);
            const double second = std::sin(2 * std::numbers::pi * (1500.0 + 113.0 * seed) * time + channel);
            // The three weights add up to 0.5, so the sum stays well inside full scale.
            samples[frame * static_cast<std::size_t>(channelCount) + static_cast<std::size_t>(channel)] =
                static_cast<float>(0.3 * first + 0.15 * second + 0.05 * std::fmod(time * (seed + 1), 1.0));
        }
    }
    return samples;
}

} // namespace sorvik::test
