// Opening a one-hour project of 40 clips in the studio view model: the time until the window's
// data (every waveform, the loudness analysis and the silences) is complete, and the longest
// time the main thread was held by any one piece of work, measured by the executor itself.
// Usage: bench_studio_open <data folder>   (bench/compare-studio-open times FFmpeg beside it)
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <algorithm>
#include <mutex>
#include <numbers>

#include "Platform/Audio/ManualAudioClock.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnThreadExecutor.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikCore/Engine/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/SorvikExportEngine.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int clipCount = 40;
constexpr double clipSeconds = 90; // 40 × 90 s = one hour
constexpr double rate = 48000;

// The main thread of the benchmark: every piece of work is timed as it runs.
class TimingExecutor final : public ZarnMainExecutor {
public:
    void post(Work work) override { inner_.post(timed(std::move(work))); }
    ZarnTimerHandle postAfter(Duration delay, Work work) override { return inner_.postAfter(delay, timed(std::move(work))); }
    ZarnTimerHandle scheduleRepeating(Duration interval, Work work) override {
        return inner_.scheduleRepeating(interval, timed(std::move(work)));
    }
    TimePoint now() const override { return inner_.now(); }

    std::chrono::nanoseconds longest() const { return std::chrono::nanoseconds(longest_.load()); }
    int overBudget() const { return overBudget_.load(); }
    int items() const { return items_.load(); }

private:
    Work timed(Work work) {
        return [this, work = std::move(work)] {
            const auto start = Clock::now();
            work();
            const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            ++items_;
            if (took > 16'000'000) ++overBudget_;
            auto previous = longest_.load();
            while (took > previous && !longest_.compare_exchange_weak(previous, took)) {
            }
        };
    }

    ZarnThreadExecutor inner_;
    std::atomic<std::int64_t> longest_ = 0;
    std::atomic<int> overBudget_ = 0;
    std::atomic<int> items_ = 0;
};

// 90 s of a voiced tone in phrases of 1.6 s with pauses of 0.7 s, as 24-bit WAV.
void writeClip(const std::filesystem::path& path, int seed) {
    const auto frames = static_cast<std::size_t>(clipSeconds * rate);
    std::vector<float> left(frames), right(frames);
    const double pitch = 120 + 7 * seed;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double time = static_cast<double>(frame) / rate;
        const bool voiced = std::fmod(time, 2.3) < 1.6;
        const float sample = voiced ? static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * pitch * time)) : 0.0f;
        left[frame] = sample;
        right[frame] = sample * 0.9f;
    }
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(std::move(left), std::move(right), rate), path,
                                          SorvikExportFormat::wav24);
}

SorvikProject hourLongProject(const std::filesystem::path& data) {
    SorvikProject project = SorvikProject::starterSession();
    for (int index = 0; index < clipCount; ++index) {
        const auto path = data / ("clip-" + std::to_string(index) + ".wav");
        if (!std::filesystem::exists(path)) writeClip(path, index);
        // Host and guest take turns, end to end.
        project.tracks[index % 2].clips.emplace_back(ZarnUUID::random(), path.stem().string(), path.string(), 0,
                                                     clipSeconds, clipSeconds, index * clipSeconds, 0, 0, 0, 1, 0);
    }
    return project;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_studio_open <data folder>\n");
        return 2;
    }
    const std::filesystem::path data = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(data);
    const SorvikProject project = hourLongProject(data);
    const auto storeFolder = data / "store";
    std::filesystem::remove_all(storeFolder);
    SorvikProjectStore store(storeFolder);
    store.saveProject(project);

    ZarnSuiteTelemetryBus telemetry(data / "suite");
    ZarnSuiteCommandBus commands(data / "suite");
    auto executor = std::make_shared<TimingExecutor>();
    ZarnMainExecutor::setShared(executor);
    auto workers = std::make_shared<SorvikWorkerPool>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1);

    std::mutex mutex;
    std::condition_variable done;
    bool waveformsDone = false, silencesDone = false, loudnessDone = false;
    std::unique_ptr<SorvikStudioViewModel> model;
    const auto start = Clock::now();
    Clock::time_point finished;
    const auto check = [&] {
        std::lock_guard lock(mutex);
        if (waveformsDone && silencesDone && loudnessDone) {
            finished = Clock::now();
            done.notify_all();
        }
    };
    executor->post([&] {
        SorvikStudioEnvironment environment;
        environment.executor = executor;
        environment.workers = workers;
        environment.audioDevice = NullAudioDevice::manual({}, std::make_shared<ManualAudioClock>());
        environment.scanInstalledEffects = [] { return std::vector<AUv3EffectInfo>{}; };
        // Nothing of the run reaches the person's own log or suite folder.
        environment.logger = std::make_shared<ZarnAppLogger>("Sorvik", data / "logs", ZarnAppLogger::defaultMaxFileBytes,
                                                             ZarnAppLogger::defaultMaxRotatedFiles, nullptr);
        environment.telemetryBus = &telemetry;
        environment.commandBus = &commands;
        model = std::make_unique<SorvikStudioViewModel>(store, environment);
        model->waveforms.changed.connect([&](const SorvikStudioViewModel::WaveformMap& map) {
            if (map.size() == clipCount) {
                std::lock_guard lock(mutex);
                waveformsDone = true;
                std::printf("waveforms after %.3f s\n", std::chrono::duration<double>(Clock::now() - start).count());
            }
            check();
        });
        model->detectedSilences.changed.connect([&](const SorvikStudioViewModel::SilenceMap& map) {
            if (map.size() == clipCount) {
                std::lock_guard lock(mutex);
                silencesDone = true;
                std::printf("silences after %.3f s\n", std::chrono::duration<double>(Clock::now() - start).count());
            }
            check();
        });
        model->masterLoudness.changed.connect([&](const LoudnessMeasurement&) {
            {
                std::lock_guard lock(mutex);
                loudnessDone = true;
                std::printf("loudness after %.3f s\n", std::chrono::duration<double>(Clock::now() - start).count());
            }
            check();
        });
    });
    {
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::minutes(2), [&] { return waveformsDone && silencesDone && loudnessDone; });
    }
    if (!(waveformsDone && silencesDone && loudnessDone)) {
        std::fprintf(stderr, "incomplete: waveforms %d, silences %d, loudness %d\n", waveformsDone, silencesDone,
                     loudnessDone);
        return 1;
    }
    const double seconds = std::chrono::duration<double>(finished - start).count();
    std::promise<void> gone;
    executor->post([&] {
        model.reset();
        gone.set_value();
    });
    gone.get_future().wait();

    std::printf("studio open: %d clips, %.0f s of audio, data complete in %.3f s\n", clipCount, clipCount * clipSeconds,
                seconds);
    std::printf("main thread: %d items, longest %.2f ms, %d over 16 ms\n", executor->items(),
                std::chrono::duration<double, std::milli>(executor->longest()).count(), executor->overBudget());
    // Where the analysis spends its time: the mixdown, and the mixdown through the mastering chain.
    auto timed = [](auto&& work) {
        const auto from = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    const double mix = timed([&] { (void)SorvikExportEngine::renderTimelineToBuffer(project, 48000, false); });
    const double mastered = timed([&] {
        (void)AudioDSPEngine::measureLoudness(SorvikExportEngine::renderTimelineToBuffer(project, 48000, true));
    });
    std::printf("analysis alone: mixdown %.3f s, mastered mixdown and measurement %.3f s\n", mix, mastered);
    std::printf("complete %.3f\n", seconds);
    return executor->overBudget() == 0 ? 0 : 1;
}
