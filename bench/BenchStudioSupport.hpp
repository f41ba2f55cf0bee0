#pragma once
// What the studio benchmarks share: a main thread that times every piece of work as it runs
// (so the longest hold is measured by the executor itself), test audio and the memory of a process.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Audio/ManualAudioClock.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnThreadExecutor.hpp"
#include "Platform/Memory/ZarnHeap.hpp"
#include "SorvikApp/ViewModels/SorvikStudioEnvironment.hpp"
#include "SorvikCore/Engine/Render/SorvikStereoFileEncoder.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

// The main thread of a benchmark.
class TimingExecutor final : public ZarnMainExecutor {
public:
    void post(Work work) override { inner_.post(timed(std::move(work))); }
    ZarnTimerHandle postAfter(Duration delay, Work work) override { return inner_.postAfter(delay, timed(std::move(work))); }
    ZarnTimerHandle scheduleRepeating(Duration interval, Work work) override {
        return inner_.scheduleRepeating(interval, timed(std::move(work)));
    }
    TimePoint now() const override { return inner_.now(); }

    // Work from now on is not timed.
    void stopTiming() { timing_.store(false); }
    // Forgets what was timed so far (the start-up) and times from now on.
    void restartTiming() {
        longest_.store(0);
        overBudget_.store(0);
        items_.store(0);
        timing_.store(true);
    }
    std::chrono::nanoseconds longest() const { return std::chrono::nanoseconds(longest_.load()); }
    int overBudget() const { return overBudget_.load(); }
    int items() const { return items_.load(); }

private:
    Work timed(Work work) {
        return [this, work = std::move(work)] {
            const auto start = std::chrono::steady_clock::now();
            work();
            const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
            if (!timing_.load()) return;
            ++items_;
            if (took > 16'000'000) {
                ++overBudget_;
                if (std::getenv("SORVIK_BENCH_SHOW_HOLDS"))
                    std::fprintf(stderr, "main thread held %.2f ms\n", took / 1e6);
            }
            auto previous = longest_.load();
            while (took > previous && !longest_.compare_exchange_weak(previous, took)) {
            }
        };
    }

    ZarnThreadExecutor inner_;
    std::atomic<std::int64_t> longest_ = 0;
    std::atomic<int> overBudget_ = 0;
    std::atomic<int> items_ = 0;
    std::atomic<bool> timing_ = true;
};

// A voiced tone in phrases of 1.6 s with pauses of 0.7 s, as 24-bit WAV, written in pieces.
inline void writeVoice(const std::filesystem::path& path, double seconds, int seed) {
    if (std::filesystem::exists(path)) return;
    constexpr double rate = 48000;
    const double pitch = 120 + 7 * seed;
    const auto total = static_cast<std::size_t>(seconds * rate);
    const auto partial = path.parent_path() / (path.filename().string() + ".part");
    SorvikStereoFileEncoder::Stream writer(partial, {SorvikStereoFileEncoder::Container::wav, 0}, rate, total);
    std::vector<float> left(1 << 16), right(1 << 16);
    for (std::size_t done = 0; done < total;) {
        const std::size_t count = std::min(left.size(), total - done);
        for (std::size_t i = 0; i < count; ++i) {
            const double time = static_cast<double>(done + i) / rate;
            const bool voiced = std::fmod(time, 2.3) < 1.6;
            left[i] = voiced ? static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * pitch * time)) : 0.0f;
            right[i] = left[i] * 0.9f;
        }
        writer.write(left.data(), right.data(), count);
        done += count;
    }
    writer.finish();
    std::filesystem::rename(partial, path);
}

// A number of /proc/<process>/status ("VmRSS", "RssAnon", "VmHWM" in KiB, "Threads"); 0 when
// the process or the field is not there.
inline long processStatus(const std::string& field, const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    const std::string key = field + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

inline long peakResidentKiB() { return processStatus("VmHWM"); }

// A studio of the benchmark: a silent manual device, no effects, and nothing of the run
// reaching the person's own log or suite folder.
inline SorvikStudioEnvironment benchEnvironment(std::shared_ptr<ZarnMainExecutor> executor,
                                                std::shared_ptr<SorvikBackgroundWorkers> workers,
                                                const std::filesystem::path& data, ZarnSuiteTelemetryBus& telemetry,
                                                ZarnSuiteCommandBus& commands) {
    ZarnHeap::keepFreedMemoryShort(); // as the studio's own main does
    SorvikStudioEnvironment environment;
    environment.executor = std::move(executor);
    environment.workers = std::move(workers);
    environment.audioDevice = NullAudioDevice::manual({}, std::make_shared<ManualAudioClock>());
    environment.scanInstalledEffects = [] { return std::vector<AUv3EffectInfo>{}; };
    environment.revealFiles = [](const std::vector<std::filesystem::path>&) {};
    environment.logger = std::make_shared<ZarnAppLogger>("Sorvik", data / "logs", ZarnAppLogger::defaultMaxFileBytes,
                                                         ZarnAppLogger::defaultMaxRotatedFiles, nullptr);
    environment.telemetryBus = &telemetry;
    environment.commandBus = &commands;
    return environment;
}
