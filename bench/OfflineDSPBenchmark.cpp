// Kernels of the offline DSP on ten minutes of 48 kHz stereo speech-like audio.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSignals.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"

namespace {

// Together with seconds this fixes the workload: 600 s at 48000 Hz is 28,800,000 frames per
// channel.
constexpr double sampleRate = 48000;
constexpr double seconds = 600;

// The buffer is a function-local static, built on the first call and then shared by the benchmarks
// as const. Each benchmark calls this before its timing loop, so generating the audio stays out of
// the measured time.
const StereoPCMBuffer& tenMinutes() {
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    static const StereoPCMBuffer buffer(bench::speechLikeChannel(frames, sampleRate, 1),
                                        bench::speechLikeChannel(frames, sampleRate, 2), sampleRate);
    return buffer;
}

void measureLoudness(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    for (auto _ : state) benchmark::DoNotOptimize(AudioDSPEngine::measureLoudness(buffer));
    // Items are frames, so dividing the reported items per second by 48000 gives the speed
    // relative to real time.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
// UseRealTime bases the iteration count and the rates on wall-clock time rather than the main
// thread's CPU time, which leaves out work done on other threads.
BENCHMARK(measureLoudness)->Unit(benchmark::kMillisecond)->UseRealTime();

void estimateTruePeak(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    // Only the left channel is passed in, so an item here is one sample of one channel.
    for (auto _ : state) benchmark::DoNotOptimize(AudioDSPEngine::estimateTruePeakLinear(buffer.left));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(estimateTruePeak)->Unit(benchmark::kMillisecond);

// Starts from bypass, so a stage not set here keeps its bypass value.
MasteringChainSettings spokenWordChain() {
    MasteringChainSettings settings = MasteringChainSettings::bypass();
    settings.highPassEnabled = true;
    settings.highPassHz = 80;
    settings.noiseGateEnabled = true;
    settings.noiseGateThresholdDB = -50;
    settings.eqEnabled = true;
    // The bands must be assigned before the gains below, which index up to 8 and so need at least
    // nine bands.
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
    // Input and settings are const and built outside the loop, so each iteration processes the
    // same unmastered audio.
    for (auto _ : state) benchmark::DoNotOptimize(AudioDSPEngine::applyMasteringChain(buffer, settings));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(masteringChain)->Unit(benchmark::kMillisecond)->UseRealTime();

void normalizeToLUFS(benchmark::State& state) {
    const StereoPCMBuffer& buffer = tenMinutes();
    // Uses the same -16 target and -1 ceiling as spokenWordChain, but without the chain's other
    // stages.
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
