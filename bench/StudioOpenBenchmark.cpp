// The studio view model with an hour-long (or longer) episode: the time until the window's data
// (every waveform, the silences, the mastered loudness) is published, a mastered bounce, a
// mid/side split onto tracks and the analysis after it, the longest time the main thread was held
// by any one piece of work (measured by the executor itself) and the process's peak resident
// memory (the view model, its waveform pyramids and the project included).
// Usage: bench_studio_open <data folder> [minutes] [files|recording] [edits]
//   files: a project of 40 clips, each its own file, host and guest taking turns (the default)
//   recording: one file of the whole length imported into an empty project, as a drop does
//   edits: that many edits first (a track's volume, each measured anew), for the memory of a
//   long editing session
// bench/compare-studio-open times FFmpeg doing the like beside it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>

#include "BenchStudioSupport.hpp"
#include "Platform/Audio/ManualAudioClock.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnThreadExecutor.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikStereoFileEncoder.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int clipCount = 40;
constexpr double rate = 48000;

// Answers the bounce's save panel with a file in the data folder; every other panel is cancelled.
class BenchDialogs final : public SorvikFileDialogs {
public:
    explicit BenchDialogs(std::filesystem::path bounce) : bounce_(std::move(bounce)) {}
    std::vector<std::filesystem::path> chooseAudioFiles(const std::string&) override { return {}; }
    std::optional<std::filesystem::path> chooseFolder(const std::string&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseProjectFile() override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest&) override { return bounce_; }

private:
    std::filesystem::path bounce_;
};

SorvikProject clipsProject(const std::filesystem::path& data, double minutes) {
    const double clipSeconds = minutes * 60 / clipCount;
    SorvikProject project = SorvikProject::starterSession();
    for (int index = 0; index < clipCount; ++index) {
        const auto path = data / ("clip-" + std::to_string(static_cast<int>(minutes)) + "min-" + std::to_string(index) + ".wav");
        writeVoice(path, clipSeconds, index);
        // Host and guest take turns, end to end.
        project.tracks[index % 2].clips.emplace_back(ZarnUUID::random(), path.stem().string(), path.string(), 0,
                                                     clipSeconds, clipSeconds, index * clipSeconds, 0, 0, 0, 1, 0);
    }
    return project;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_studio_open <data folder> [minutes] [files|recording]\n");
        return 2;
    }
    const std::filesystem::path data = std::filesystem::absolute(argv[1]);
    const double minutes = argc > 2 ? std::atof(argv[2]) : 60;
    const std::string layout = argc > 3 ? argv[3] : "files";
    const int edits = argc > 4 ? std::atoi(argv[4]) : 0;
    std::filesystem::create_directories(data);
    const auto recording = data / ("recording-" + std::to_string(static_cast<int>(minutes)) + "min.wav");
    const SorvikProject project = layout == "recording" ? SorvikProject::starterSession() : clipsProject(data, minutes);
    if (layout == "recording") writeVoice(recording, minutes * 60, 1);
    const auto storeFolder = data / "store";
    const auto bounce = data / "bounce.wav";
    std::filesystem::remove_all(storeFolder);
    std::filesystem::remove(bounce);
    SorvikProjectStore store(storeFolder);
    store.saveProject(project);

    ZarnSuiteTelemetryBus telemetry(data / "suite");
    ZarnSuiteCommandBus commands(data / "suite");
    auto executor = std::make_shared<TimingExecutor>();
    ZarnMainExecutor::setShared(executor);
    auto workers = std::make_shared<SorvikWorkerPool>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1);

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t waveformCount = 0, silenceCount = 0, loudnessCount = 0;
    bool busy = false;
    std::unique_ptr<SorvikStudioViewModel> model;
    const auto start = Clock::now();
    double waveformsAt = 0, silencesAt = 0, loudnessAt = 0;
    const std::size_t expectedSources = layout == "recording" ? 1 : clipCount;
    executor->post([&] {
        SorvikStudioEnvironment environment = benchEnvironment(executor, workers, data, telemetry, commands);
        environment.fileDialogs = std::make_shared<BenchDialogs>(bounce);
        model = std::make_unique<SorvikStudioViewModel>(store, environment);
        const auto note = [&](std::size_t& count, std::size_t value, double& at) {
            std::lock_guard lock(mutex);
            if (value > count) at = secondsSince(start);
            count = value;
            changed.notify_all();
        };
        model->waveforms.changed.connect([&, note](const SorvikStudioViewModel::WaveformMap& map) {
            note(waveformCount, map.size(), waveformsAt);
        });
        model->detectedSilences.changed.connect([&, note](const SorvikStudioViewModel::SilenceMap& map) {
            note(silenceCount, map.size(), silencesAt);
        });
        model->masterLoudness.changed.connect([&](const LoudnessMeasurement&) {
            std::lock_guard lock(mutex);
            ++loudnessCount;
            loudnessAt = secondsSince(start);
            changed.notify_all();
        });
        model->isBusy.changed.connect([&](bool value) {
            std::lock_guard lock(mutex);
            busy = value;
            changed.notify_all();
        });
        if (layout == "recording") {
            // An import scans no silences: the person asks for the scan, as the inspector does,
            // once the recording is placed.
            model->project.changed.connect([&, asked = false](const SorvikProject& now) mutable {
                bool placed = false;
                for (const AudioTrack& track : now.tracks)
                    for (const AudioClip& clip : track.clips) placed = placed || clip.sourcePath == recording.string();
                if (asked || !placed) return;
                asked = true;
                executor->post([&] { model->scanSilencesForAllClips(); });
            });
            model->importAudioFile(recording);
        }
    });
    const auto waitFor = [&](auto condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(20), condition);
    };
    if (!waitFor([&] { return waveformCount >= expectedSources && silenceCount >= expectedSources && loudnessCount >= 1; })) {
        std::fprintf(stderr, "incomplete: waveforms %zu, silences %zu, loudness %zu\n", waveformCount, silenceCount,
                     loudnessCount);
        return 1;
    }
    const double complete = std::max({waveformsAt, silencesAt, loudnessAt});
    const double analysisAt = loudnessAt;
    std::printf("%s: %.1f minutes: waveforms after %.3f s, silences after %.3f s, loudness after %.3f s\n",
                layout.c_str(), minutes, waveformsAt, silencesAt, loudnessAt);

    if (edits > 0) {
        const auto from = Clock::now();
        const long before = peakResidentKiB();
        for (int edit = 0; edit < edits; ++edit) {
            std::size_t measured;
            {
                std::lock_guard lock(mutex);
                measured = loudnessCount;
            }
            // As the fader does: the volume while it moves, the analysis once it is let go.
            executor->post([&model, edit] {
                model->setTrackVolume(model->project.get().tracks.front().id, edit % 2 ? 1.0 : 0.8);
                model->scheduleAnalysisRefresh();
            });
            waitFor([&] { return loudnessCount > measured; });
        }
        std::printf("%d edits, each measured anew, in %.3f s: peak resident memory %.0f MiB before, %.0f MiB after\n",
                    edits, secondsSince(from), before / 1024.0, peakResidentKiB() / 1024.0);
    }

    // The mastered bounce, then the split onto tracks (which starts an analysis of the stems).
    const auto run = [&](auto operation) {
        {
            std::lock_guard lock(mutex);
            busy = true;
        }
        const auto from = Clock::now();
        executor->post([&] { operation(*model); });
        waitFor([&] { return !busy; });
        return secondsSince(from);
    };
    const double exported = run([](SorvikStudioViewModel& studio) {
        studio.performBounceExport(SorvikExportFormat::wav24, 48000, true);
    });
    // The finished file is moved over the target on the main thread just after the job ends.
    for (int wait = 0; wait < 500 && !std::filesystem::exists(bounce); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("bounce (mastered, 24-bit WAV): %.3f s, %.0f MB\n", exported,
                std::filesystem::exists(bounce) ? std::filesystem::file_size(bounce) / 1e6 : 0.0);
    std::size_t loudnessBefore;
    {
        std::lock_guard lock(mutex);
        loudnessBefore = loudnessCount;
    }
    const auto splitFrom = Clock::now();
    const double split = run([](SorvikStudioViewModel& studio) { studio.splitMidSideStemsOntoTracks(); });
    waitFor([&] { return loudnessCount > loudnessBefore; });
    const double reanalysed = secondsSince(splitFrom) - split;
    std::printf("mid/side split onto tracks: %.3f s, then its analysis %.3f s\n", split, reanalysed);

    // The session ends here: taking the studio down (freeing its pyramids) is not timed.
    executor->stopTiming();
    const int items = executor->items();
    const auto longest = executor->longest();
    const int overBudget = executor->overBudget();
    const long peak = peakResidentKiB();
    std::promise<void> gone;
    executor->post([&] {
        model.reset();
        gone.set_value();
    });
    gone.get_future().wait();
    std::filesystem::remove(bounce);
    std::filesystem::remove_all(storeFolder);

    std::printf("main thread: %d items, longest %.2f ms, %d over 16 ms\n", items,
                std::chrono::duration<double, std::milli>(longest).count(), overBudget);
    std::printf("peak resident memory: %.0f MiB\n", peak / 1024.0);
    std::printf("complete %.3f\nanalysis %.3f\nexport %.3f\nsplit %.3f\npeakKiB %ld\n", complete, analysisAt, exported,
                split, peak);
    return overBudget == 0 ? 0 : 1;
}
