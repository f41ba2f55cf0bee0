// The silence gate over one hour of 48 kHz stereo talk with pauses: one pass, and the
// time it takes is the time per hour of audio.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"

// Every allocation of the program is counted, so the run shows that the gate allocates per
// region found, never per window.
namespace {
std::atomic<std::int64_t> allocationCount{0};
}

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}
// GCC takes these replacements for a mismatch with the default new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

constexpr double sampleRate = 48000;
constexpr double hourSeconds = 3600;

// Phrases of a few harmonics between pauses holding a faint hiss; lengths from a fixed
// linear congruential sequence, so every run sees the same audio.
std::vector<float> talkWithPauses(std::uint32_t seed) {
    const auto count = static_cast<std::size_t>(hourSeconds * sampleRate);
    std::vector<float> samples(count);
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    };
    std::size_t position = 0;
    while (position < count) {
        const auto phrase = static_cast<std::size_t>((0.4 + 2.5 * next()) * sampleRate);
        const auto pause = static_cast<std::size_t>((0.1 + 1.2 * next()) * sampleRate);
        const double level = 0.05 + 0.3 * next();
        const double pitch = 100.0 + 120.0 * next();
        for (std::size_t index = 0; index < phrase && position < count; ++index, ++position) {
            const double phase = 2.0 * std::numbers::pi * pitch * static_cast<double>(index) / sampleRate;
            samples[position] = static_cast<float>(level * (std::sin(phase) + 0.4 * std::sin(3.0 * phase)));
        }
        for (std::size_t index = 0; index < pause && position < count; ++index, ++position) {
            samples[position] = static_cast<float>(0.0003 * (next() - 0.5));
        }
    }
    return samples;
}

const StereoPCMBuffer& oneHour() {
    static const StereoPCMBuffer buffer(talkWithPauses(7), talkWithPauses(11), sampleRate);
    return buffer;
}

void detectSilencesOverOneHour(benchmark::State& state) {
    const StereoPCMBuffer& buffer = oneHour();
    const SilenceDetectionConfig config(-42.0, 0.45, 0.1, 0.08);
    std::size_t regions = 0;
    std::int64_t allocations = 0;
    for (auto _ : state) {
        const std::int64_t before = allocationCount.load();
        const auto found = SilenceDetectorEngine::detectSilences(buffer, config);
        allocations = allocationCount.load() - before;
        regions = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["regions"] = static_cast<double>(regions);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["windows"] = std::ceil(buffer.duration() / 0.01);
    state.counters["audio_hours"] = buffer.duration() / hourSeconds;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(buffer.frameCount()));
}
BENCHMARK(detectSilencesOverOneHour)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
