// One hand-over of many files to the studio view model, as a second launch or the open panel
// gives it: the time until every file is placed, the longest time the main thread was held by any
// one piece of work, the peak thread count and the peak resident memory. With `quit`, the studio
// quits once a tenth of the files are placed and the time until it has ended is printed instead.
// Every file is a hard link of one source, so each is a source of its own without the disk cost.
// Usage: bench_studio_import <data folder> [files] [seconds per file] [place|quit]
// bench/compare-studio-import runs it beside ffprobe on the same files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "BenchStudioSupport.hpp"
#include "Platform/Audio/ManualAudioClock.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/ViewModels/SorvikWorkerPool.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

// A 48 kHz 16-bit stereo WAV of a 200 Hz tone, as most recorders write a take; FFmpeg opens
// 16-bit PCM with more probing than 24-bit, so this is the costlier case.
void writeTake16(const std::filesystem::path& path, double seconds) {
    if (std::filesystem::exists(path)) return;
    constexpr std::uint32_t rate = 48000;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::uint32_t dataBytes = frames * 4;
    const auto partial = path.parent_path() / (path.filename().string() + ".part");
    std::ofstream out(partial, std::ios::binary);
    const auto put32 = [&](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    const auto put16 = [&](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    std::vector<std::int16_t> block(2 * 4800);
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t count = std::min<std::uint32_t>(4800, frames - done);
        for (std::uint32_t i = 0; i < count; ++i) {
            const double time = static_cast<double>(done + i) / rate;
            block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 200 * time));
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count * 4));
        done += count;
    }
    out.close();
    std::filesystem::rename(partial, path);
}

// The files of one run: `count` names of one source of `seconds`.
std::vector<std::filesystem::path> prepareFiles(const std::filesystem::path& data, int count, double seconds) {
    const std::string length = std::to_string(static_cast<long>(seconds)) + "s";
    const auto source = data / ("source-" + length + ".wav");
    writeTake16(source, seconds);
    const auto folder = data / ("files-" + length);
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (int index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "take-%03d.wav", index);
        const auto file = folder / name;
        if (!std::filesystem::exists(file)) {
            std::error_code error;
            std::filesystem::create_hard_link(source, file, error);
            if (error) std::filesystem::copy_file(source, file);
        }
        files.push_back(file);
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_studio_import <data folder> [files] [seconds per file] [place|quit]\n");
        return 2;
    }
    const std::filesystem::path data = std::filesystem::absolute(argv[1]);
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 256;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 10;
    const bool quitEarly = argc > 4 && std::string(argv[4]) == "quit";
    std::filesystem::create_directories(data);
    const auto files = prepareFiles(data, count, seconds);
    const auto storeFolder = data / "store";
    std::filesystem::remove_all(storeFolder);
    SorvikProjectStore store(storeFolder);
    store.saveProject(SorvikProject::starterSession());

    ZarnSuiteTelemetryBus telemetry(data / "suite");
    ZarnSuiteCommandBus commands(data / "suite");
    auto executor = std::make_shared<TimingExecutor>();
    ZarnMainExecutor::setShared(executor);
    // The pool the studio makes for itself.
    auto workers = std::make_shared<SorvikWorkerPool>(
        std::clamp<std::size_t>(std::max(2u, std::thread::hardware_concurrency()) - 1, 2, 8));

    std::atomic<bool> sampling = true;
    std::atomic<int> peakThreads = threadCount();
    std::thread sampler([&] {
        while (sampling.load()) {
            peakThreads.store(std::max(peakThreads.load(), threadCount()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t placed = 0;
    std::unique_ptr<SorvikStudioViewModel> model;
    Clock::time_point start;
    double placedAt = 0;
    executor->post([&] {
        SorvikStudioEnvironment environment = benchEnvironment(executor, workers, data, telemetry, commands);
        model = std::make_unique<SorvikStudioViewModel>(store, environment);
        const std::size_t before = model->project.get().tracks.front().clips.size();
        model->project.changed.connect([&, before](const SorvikProject& project) {
            std::lock_guard lock(mutex);
            std::size_t clips = 0;
            for (const AudioTrack& track : project.tracks) clips += track.clips.size();
            if (clips - before > placed) placedAt = secondsSince(start);
            placed = clips - before;
            changed.notify_all();
        });
    });
    // The studio has started and settled (its own start-up work is not timed).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto waitFor = [&](auto condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(20), condition);
    };

    // As the application quits: the view model's termination, then the view model goes.
    const auto quitStudio = [&] {
        std::promise<void> gone;
        executor->post([&] {
            model->prepareForTermination();
            model.reset();
            gone.set_value();
        });
        gone.get_future().wait();
    };

    executor->restartTiming();
    start = Clock::now();
    // One hand-over: every file in one piece of work, as the application delegate takes them.
    executor->post([&] {
        const auto from = Clock::now();
        for (const auto& file : files) model->importAudioFile(file);
        if (std::getenv("SORVIK_BENCH_SHOW_HOLDS"))
            std::fprintf(stderr, "the hand-over took %.2f ms\n", secondsSince(from) * 1e3);
    });

    if (quitEarly) {
        waitFor([&] { return placed * 10 >= files.size(); });
        const auto quitFrom = Clock::now();
        quitStudio();
        // The last owner of the pool: its queued work is dropped and the running work ends.
        workers.reset();
        const double quitTook = secondsSince(quitFrom);
        sampling = false;
        sampler.join();
        std::printf("quit with %zu of %d files placed: ended after %.3f s\n", placed, count, quitTook);
        std::printf("quit %.3f\n", quitTook);
        return 0;
    }

    if (!waitFor([&] { return placed >= files.size(); })) {
        std::fprintf(stderr, "incomplete: %zu of %d placed\n", placed, count);
        return 1;
    }
    const double total = placedAt;
    // The piece of work that placed the last file ends before timing stops.
    std::promise<void> drained;
    executor->post([&] { drained.set_value(); });
    drained.get_future().wait();
    executor->stopTiming();
    sampling = false;
    sampler.join();
    const long peak = peakResidentKiB();
    const auto longest = executor->longest();
    const int overBudget = executor->overBudget();
    quitStudio();
    std::filesystem::remove_all(storeFolder);

    std::printf("%d files of %.0f s: all placed after %.3f s\n", count, seconds, total);
    std::printf("main thread: %d items, longest %.2f ms, %d over 16 ms\n", executor->items(),
                std::chrono::duration<double, std::milli>(longest).count(), overBudget);
    std::printf("peak threads %d, peak resident memory %.0f MiB\n", peakThreads.load(), peak / 1024.0);
    std::printf("placed %.3f\nlongestMs %.3f\nthreads %d\npeakKiB %ld\n", total,
                std::chrono::duration<double, std::milli>(longest).count(), peakThreads.load(), peak);
    return overBudget == 0 ? 0 : 1;
}
