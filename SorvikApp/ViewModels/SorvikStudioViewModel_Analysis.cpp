// Waveform pyramids, the silence scan and the loudness analysis of the mix.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>
#include <utility>

#include "Platform/Memory/ZarnHeap.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"

namespace {

constexpr double shortestMeasurableTimeline = 0.02;
constexpr double highestAnalysisRate = 48000;

} // namespace

void SorvikStudioViewModel::loadWaveform(const std::string& path) {
    // One build per source: a pyramid is never rebuilt, and a second request waits for the first.
    if (waveforms.get().contains(path) || pendingWaveforms_.contains(path)) return;
    if (!isUsableSourcePath(path)) return;
    pendingWaveforms_.insert(path);
    runInBackground(
        SorvikBackgroundWorkers::Priority::userInitiated,
        [path, stop = quitStop_.get_token()]() -> MainWork {
            auto pyramid = std::make_shared<const WaveformPyramid>(AudioDSPEngine::computeWaveformPyramid(path, stop));
            return [path, pyramid](SorvikStudioViewModel& model) {
                model.pendingWaveforms_.erase(path);
                model.waveforms.modify([&](WaveformMap& map) { map[path] = pyramid; });
            };
        },
        [path](SorvikStudioViewModel& model, const std::string&) { model.pendingWaveforms_.erase(path); });
}

void SorvikStudioViewModel::refreshAllWaveformsAndLoudness() {
    std::set<std::string> paths;
    for (const AudioTrack& track : project.get().tracks)
        for (const AudioClip& clip : track.clips) paths.insert(clip.sourcePath);
    for (const std::string& path : paths) loadWaveform(path);
    scheduleAnalysisRefresh();
    scanSilencesForAllClips();
}

void SorvikStudioViewModel::scanSilencesForAllClips() {
    const std::uint64_t generation = ++silenceScanGeneration_;
    isScanningSilences.assign(true);
    // A newer scan ends the older one at its next block; quitting ends both.
    if (silenceScanStop_) silenceScanStop_->request_stop();
    silenceScanStop_ = std::make_shared<std::stop_source>();
    auto scan = [snapshot = project.get(), generation, superseded = silenceScanStop_->get_token(),
                 quitting = quitStop_.get_token()]() -> MainWork {
        // Clips grouped by source: each file is scanned once, as it decodes, so no scan holds a
        // decoded source.
        std::map<std::string, std::vector<const AudioClip*>> clipsBySource;
        std::vector<std::string> sourceOrder;
        for (const AudioTrack& track : snapshot.tracks) {
            for (const AudioClip& clip : track.clips) {
                auto [entry, isNew] = clipsBySource.try_emplace(clip.sourcePath);
                if (isNew) sourceOrder.push_back(clip.sourcePath);
                entry->second.push_back(&clip);
            }
        }
        SorvikClipSilences::ScanMap scans;
        // Each source's decoding frees its blocks into this worker's heap.
        const ZarnHeap::GiveBackOnExit giveBack;
        std::stop_source stop;
        std::stop_callback onSuperseded(superseded, [&] { stop.request_stop(); });
        std::stop_callback onQuit(quitting, [&] { stop.request_stop(); });
        for (const std::string& path : sourceOrder) {
            if (stop.stop_requested()) return [](SorvikStudioViewModel&) {};
            if (!isUsableSourcePath(path)) continue;
            std::vector<SilenceDetectorEngine::SilenceSpan> spans;
            try {
                spans = SilenceDetectorEngine::detectSilenceSpansOfFile(path, snapshot.silenceConfig, stop.get_token());
            } catch (const std::exception&) {
                continue;
            }
            for (const AudioClip* clip : clipsBySource[path]) {
                auto regions = SilenceDetectorEngine::detectSilencesForClip(*clip, spans);
                if (!regions.empty()) scans.insert_or_assign(clip->id, SorvikClipSilences::ScannedClip{*clip, std::move(regions)});
            }
        }
        return [generation, scans = std::move(scans)](SorvikStudioViewModel& model) mutable {
            // An older scan that ends after a newer one started never overwrites it.
            if (generation != model.silenceScanGeneration_) return;
            model.scannedSilences_ = std::move(scans);
            model.republishSilences();
            model.finishSilenceScan();
        };
    };
    // A scan that fails keeps the regions found before, and ends the wait all the same.
    runInBackground(SorvikBackgroundWorkers::Priority::userInitiated, std::move(scan),
                    [generation](SorvikStudioViewModel& model, const std::string&) {
                        if (generation == model.silenceScanGeneration_) model.finishSilenceScan();
                    });
}

void SorvikStudioViewModel::finishSilenceScan() {
    isScanningSilences.assign(false);
    const std::optional<ZarnUUID> pressedOn = std::exchange(cutSilencesAfterScan_, std::nullopt);
    if (pressedOn && *pressedOn == project.get().id) rippleTrimAllDetectedSilences();
}

void SorvikStudioViewModel::scheduleAnalysisRefresh() {
    analysisTimer_.cancel();
    if (analysisStop_) analysisStop_->request_stop();
    analysisStop_.reset();
    const std::uint64_t generation = ++analysisGeneration_;
    if (!(project.get().totalDuration() > shortestMeasurableTimeline)) {
        masterLoudness.assign(silentMeasurement());
        return;
    }
    analysisStop_ = std::make_shared<std::stop_source>();
    analysisTimer_ = executor_->postAfter(
        analysisDebounce, [weak = std::weak_ptr(alive_), generation, snapshot = project.get()]() mutable {
            const auto self = weak.lock();
            if (self && generation == (*self)->analysisGeneration_) (*self)->startAnalysis(generation, std::move(snapshot));
        });
}

void SorvikStudioViewModel::startAnalysis(std::uint64_t generation, SorvikProject snapshot) {
    if (isAnalysisRunning_) {
        waitingAnalysis_.emplace(generation, std::move(snapshot));
        return;
    }
    isAnalysisRunning_ = true;
    runInBackground(
        SorvikBackgroundWorkers::Priority::utility,
        [generation, snapshot = std::move(snapshot), stop = analysisStop_->get_token()]() -> MainWork {
            const auto done = [](SorvikStudioViewModel& model) { model.finishAnalysis(); };
            if (stop.stop_requested()) return done;
            const double rate = std::min(snapshot.sampleRate, highestAnalysisRate);
            // Rendered and measured block by block: a newer edit's stop ends it at its next block.
            // It runs after every edit, so it streams the long sources rather than hold them.
            // The pass decodes on many threads, whose freed blocks would stay inside the heaps
            // after it, whether it ends or a newer edit stops it.
            const ZarnHeap::GiveBackOnExit giveBack;
            const LoudnessMeasurement measurement = SorvikExportEngine::measureTimeline(
                snapshot, rate, true, nullptr, {{}, stop}, TimelineMixdownStream::backgroundKeptSourcesBytes);
            return [generation, measurement](SorvikStudioViewModel& model) {
                if (generation == model.analysisGeneration_) model.masterLoudness.assign(measurement);
                model.finishAnalysis();
            };
        },
        [](SorvikStudioViewModel& model, const std::string&) { model.finishAnalysis(); });
}

void SorvikStudioViewModel::finishAnalysis() {
    isAnalysisRunning_ = false;
    if (!waitingAnalysis_) return;
    auto [generation, snapshot] = std::move(*waitingAnalysis_);
    waitingAnalysis_.reset();
    if (generation == analysisGeneration_) startAnalysis(generation, std::move(snapshot));
}

void SorvikStudioViewModel::rescanInstalledEffects() {
    const std::uint64_t generation = ++effectScanGeneration_;
    runInBackground(SorvikBackgroundWorkers::Priority::userInitiated, [scan = scanInstalledEffects_, generation]() -> MainWork {
        auto effects = scan();
        return [generation, effects = std::move(effects)](SorvikStudioViewModel& model) {
            if (generation == model.effectScanGeneration_) model.installedAUv3Effects.assign(effects);
        };
    });
}
