// Kernels of the offline DSP on ten minutes of 48 kHz stereo speech-like audio.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "SorvikCore/Engine/AudioDSPEngine.hpp"

namespace {

constexpr double sampleRate = 48000;
constexpr double seconds = 600;

// Bursts of harmonics with pauses and level changes; deterministic.
std::vector<float> speechLikeChannel(std::uint32_t seed) {
    const auto count = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<float> samples(count, 0.0f);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::size_t position = 0;
    double phase = 0;
    while (position < count) {
        const auto burst = static_cast<std::size_t>((0.15 + 0.9 * unit(generator)) * sampleRate);
        const auto pause = static_cast<std::size_t>((0.05 + 0.6 * unit(generator)) * sampleRate);
        const double level = std::pow(10.0, (-30.0 + 24.0 * unit(generator)) / 20.0);
        const double pitch = 90.0 + 160.0 * unit(generator);
        for (std::size_t i = 0; i < burst && position + i < count; ++i) {
            phase += 2.0 * M_PI * pitch / sampleRate;
            const double envelope = std::sin(M_PI * i / burst);
            samples[position + i] = static_cast<float>(
                level * envelope * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase)));
        }
        position += burst + pause;
    }
    return samples;
}

const StereoPCMBuffer& tenMinutes() {
    static const StereoPCMBuffer buffer(speechLikeChannel(1), speechLikeChannel(2), sampleRate);
    return buffer;
}

void measureLoudness(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    for (auto _ : state) benchmark::DoNotOptimize(AudioDSPEngine::measureLoudness(buffer));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(measureLoudness)->Unit(benchmark::kMillisecond)->UseRealTime();

void estimateTruePeak(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    for (auto _ : state) benchmark::DoNotOptimize(AudioDSPEngine::estimateTruePeakLinear(buffer.left));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(estimateTruePeak)->Unit(benchmark::kMillisecond);

MasteringChainSettings spokenWordChain() {
    MasteringChainSettings settings = MasteringChainSettings::bypass();
    settings.highPassEnabled = true;
    settings.highPassHz = 80;
    settings.noiseGateEnabled = true;
    settings.noiseGateThresholdDB = -50;
    settings.eqEnabled = true;
    settings.eqBands = SorvikEQBand::flatBands();
    settings.eqBands[1].gainDB = -2;
    settings.eqBands[6].gainDB = 2;
    settings.eqBands[8].gainDB = 1.5;
    settings.deEsserEnabled = true;
    settings.deEsserAmount = 0.5;
    settings.presenceBoostDB = 1.5;
    settings.compressorEnabled = true;
    settings.compressorThresholdDB = -22;
    settings.compressorRatio = 3;
    settings.limiterEnabled = true;
    settings.limiterCeilingDB = -1;
    settings.normalizeEnabled = true;
    settings.targetLUFS = -16;
    return settings;
}

void masteringChain(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    const MasteringChainSettings settings = spokenWordChain();
    for (auto _ : state) benchmark::DoNotOptimize(AudioDSPEngine::applyMasteringChain(buffer, settings));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(masteringChain)->Unit(benchmark::kMillisecond)->UseRealTime();

void normalizeToLUFS(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    for (auto _ : state) benchmark::DoNotOptimize(AudioDSPEngine::normalizeToLUFS(buffer, -16, -1));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(normalizeToLUFS)->Unit(benchmark::kMillisecond)->UseRealTime();

void waveformPyramid(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    for (auto _ : state)
        benchmark::DoNotOptimize(AudioDSPEngine::computeWaveformPyramid(buffer, "", {64, 256, 1024, 4096}));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(waveformPyramid)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
