// Background jobs: the demo, mid/side stems, the master effect insert, the bounce export and
// the compliance doctor.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "ZarnKit/Utilities/ZarnByteFormatter.hpp"

namespace {

// Runs the studio's long work in the background and brings the results back to the view model.
// Except for the effect insert, a job copies what it needs, works inside runInBackground and
// returns a closure that applies the result; a second closure takes the failure text. Exports also
// share an ExportJob: beginExport lists it, the progress sink feeds its fraction, and either
// finishExport or stopExportJobs retires it. A result that arrives after a cancel therefore only
// cleans up its files. The busy count, the job list and the batch counters belong to the main
// thread's side and are not touched from the background closures.
void removeQuietly(const std::vector<std::filesystem::path>& files) {
    // A file that is not there is no error, and other file system failures land in the code
    // instead of an exception, which lets a destructor and a catch block call this.
    std::error_code ignored;
    for (const auto& file : files) std::filesystem::remove(file, ignored);
}

// Stems finished just as their job was stopped (cancelled, or the studio quit) are not wanted:
// the view model may be gone and never see them.
std::function<void(SorvikStudioViewModel&)> dropStems(const SorvikExportEngine::MidSideStemURLs& stems) {
    removeQuietly({stems.vocalURL, stems.instrumentalURL});
    // stopExportJobs ends the job itself when it requests the stop, so no closure is needed to do
    // it.
    return {};
}

// Goes with a bounce's result to the main thread: when the result is dropped unread (the view
// model went meanwhile), the hidden partial file goes with it. After the move it is gone already.
struct PartialFileGuard {
    std::filesystem::path path;
    ~PartialFileGuard() { removeQuietly({path}); }
};

// In seconds. Both limits are tested as !(duration > limit), which refuses NaN as well: exactly
// 0.05 is refused, 0.06 goes on.
constexpr double shortestStemTimeline = 0.05;
constexpr double shortestBounceTimeline = 0.02;
// Below this the last measurement counts as none and the doctor measures again.
constexpr double measuredLoudnessFloor = -69;

// The clip starts at 0 on the timeline and draws a fresh id on every call, so two clips of one
// file stay distinct.
AudioClip wholeFileClip(const std::string& name, const std::filesystem::path& file, double duration) {
    return AudioClip(ZarnUUID::random(), name, file.string(), 0, duration, std::nullopt, 0, 0, 0, 0, 1, 0);
}

AudioTrack stemTrack(const std::string& name, SorvikTrackColor color, AudioClip clip) {
    return AudioTrack(ZarnUUID::random(), name, 1, 0, false, false, false, color, {std::move(clip)});
}

// A trailing slash leaves a path without a file name, so "/music/out/" takes "out" from its parent
// path, while "/music/out" gives "out" directly. The root folder gives an empty name.
std::string folderName(const std::filesystem::path& folder) {
    const std::filesystem::path normal = folder.lexically_normal();
    return normal.has_filename() ? normal.filename().string() : normal.parent_path().filename().string();
}

} // namespace

// Needs one matching endJob on every way out, be it success, failure or cancel, or isBusy stays
// true. With two jobs running, the first end leaves the count at 1 and the studio busy; the second
// brings it to 0.
void SorvikStudioViewModel::beginJob() {
    ++runningJobs_;
    isBusy.assign(true);
}

void SorvikStudioViewModel::endJob() {
    // Busy while any job still runs, not only until the first one ends.
    if (runningJobs_ > 0) --runningJobs_;
    isBusy.assign(runningJobs_ > 0);
}

// Lists the job before its work is queued, so cancelExports can already find it. A batch is every
// export begun while another was still listed; its size only grows until clearExportProgressIfIdle
// resets it.
std::shared_ptr<SorvikStudioViewModel::ExportJob> SorvikStudioViewModel::beginExport() {
    beginJob();
    auto job = std::make_shared<ExportJob>();
    exportJobs_.push_back(job);
    isExportCancellable.assign(true);
    ++exportBatchSize_;
    // A job that joins a running batch lowers the average, which is held until it catches up.
    if (!exportProgress.get()) {
        // The time is noted with the 0, so the first report of a new batch also waits out the
        // interval.
        exportProgress.assign(0.0);
        lastExportProgressChange_ = executor_->now();
    }
    return job;
}

// The returned callback may run on the rendering thread, so it touches only the job's atomics and
// the executor. It holds the job strongly, which keeps it valid after stopExportJobs has cleared
// the list, and the view model weakly.
std::function<void(double)> SorvikStudioViewModel::exportProgressSink(const std::shared_ptr<ExportJob>& job) const {
    return [job, executor = executor_, weak = std::weak_ptr(alive_)](double fraction) {
        job->fraction.store(fraction);
        // The engine reports per block; the main thread hears of it once per turn at most.
        if (job->updateQueued.exchange(true)) return;
        executor->post([job, weak] {
            // Cleared before the fractions are read: a later report queues a new turn, and an
            // earlier one has already stored its fraction, so the newest value is not lost.
            job->updateQueued.store(false);
            if (const auto self = weak.lock()) (*self)->noteExportProgress();
        });
    };
}

void SorvikStudioViewModel::noteExportProgress() {
    // A waiting timer covers this report too, because publishExportProgress reads the fractions
    // when it fires, not when it is set.
    if (exportJobs_.empty() || (exportProgressTimer_ && !exportProgressTimer_.isCancelled())) return;
    const auto now = executor_->now();
    // Without an earlier change the whole interval counts as passed and the value goes out at
    // once. Otherwise only the rest is waited for: with an interval of 100 ms and 30 ms gone, the
    // timer is set to 70 ms.
    const auto since = lastExportProgressChange_ ? now - *lastExportProgressChange_ : exportProgressInterval;
    if (since >= exportProgressInterval) {
        publishExportProgress();
        return;
    }
    exportProgressTimer_ = executor_->postAfter(exportProgressInterval - since, [weak = std::weak_ptr(alive_)] {
        const auto self = weak.lock();
        if (!self) return;
        (*self)->exportProgressTimer_ = {};
        (*self)->publishExportProgress();
    });
}

// Averages over the whole batch, a finished job counting 1 and a running one its clamped fraction.
// Three jobs, one finished and two at 0.5 and 0.25, give 1.75 / 3, about 0.58.
void SorvikStudioViewModel::publishExportProgress() {
    if (exportJobs_.empty() || exportBatchSize_ == 0) return;
    double done = exportBatchFinished_;
    for (const auto& job : exportJobs_) done += std::clamp(job->fraction.load(), 0.0, 1.0);
    const double fraction = std::min(done / exportBatchSize_, 1.0);
    // The published value does not fall within a batch: when a second job joins one at 0.8, the
    // average drops to 0.4 but 0.8 stays. The time is renewed only when assign returns true.
    if (exportProgress.assign(std::max(fraction, exportProgress.get().value_or(0.0))))
        lastExportProgressChange_ = executor_->now();
}

// Does nothing while an export is listed, so callers take their job off the list first. The
// progress ends empty rather than at 0, which is how beginExport recognises a new batch.
void SorvikStudioViewModel::clearExportProgressIfIdle() {
    if (!exportJobs_.empty()) return;
    // A publish still waiting belongs to the batch that just ended and must not run into the next
    // one.
    exportProgressTimer_.cancel();
    exportProgressTimer_ = {};
    exportBatchSize_ = exportBatchFinished_ = 0;
    lastExportProgressChange_.reset();
    exportProgress.assign(std::nullopt);
}

// Each export result and failure passes here before it touches the model. False means
// stopExportJobs has already ended the job: the caller drops its files and stays silent. Ending it
// again would lower the busy count twice and could show the studio idle while another job runs.
bool SorvikStudioViewModel::finishExport(const std::shared_ptr<ExportJob>& job, bool succeeded) {
    if (job->cancelled) return false;
    std::erase(exportJobs_, job);
    // A failed export counts as finished too. With one of two failed and the other half done, the
    // batch stands at 1.5 / 2 = 0.75.
    ++exportBatchFinished_;
    isExportCancellable.assign(!exportJobs_.empty());
    if (!exportJobs_.empty()) {
        noteExportProgress();
    } else if (succeeded) {
        // Assigned before the clear below empties the value, so a batch whose last job succeeded
        // passes through 1.0.
        exportProgress.assign(1.0);
    }
    clearExportProgressIfIdle();
    endJob();
    return true;
}

void SorvikStudioViewModel::cancelExports() {
    if (exportJobs_.empty()) return;
    stopExportJobs();
    toast("Export cancelled", "Dışa aktarma iptal edildi");
}

// Ends the jobs without waiting for the engine. The result closures see cancelled through
// finishExport, the background code sees the stop token, and endJob gives back the count that
// beginExport took.
void SorvikStudioViewModel::stopExportJobs() {
    for (const auto& job : exportJobs_) {
        job->cancelled = true;
        job->stop.request_stop();
        endJob();
    }
    // Must come before clearExportProgressIfIdle, which returns early while jobs are listed.
    exportJobs_.clear();
    isExportCancellable.assign(false);
    clearExportProgressIfIdle();
}

// Not an export, so it has no progress and cannot be cancelled; both closures call endJob
// themselves.
void SorvikStudioViewModel::loadPodcastDemo() {
    beginJob();
    const double rate = project.get().sampleRate;
    runInBackground(
        SorvikBackgroundWorkers::Priority::userInitiated,
        [folder = store_.baseDirectory(), rate]() -> MainWork {
            // Builds a store of its own from the copied folder, so the background thread does not
            // reach into a view model that may be gone.
            const auto [file, duration] = SorvikProjectStore(folder).createPodcastDemoWAV(rate);
            auto pyramid = std::make_shared<const WaveformPyramid>(AudioDSPEngine::computeWaveformPyramid(file));
            return [file, duration, pyramid](SorvikStudioViewModel& model) {
                // Stored under the file's path before setProject, so the waveform is there when
                // the clip appears.
                model.waveforms.modify([&](WaveformMap& map) { map[file.string()] = pyramid; });
                // The project is read now, not when the job began, so edits made while the demo
                // was written are in the undo state and in what the demo is placed into.
                model.recordUndo("Load Podcast Demo", model.project.get());
                model.setProject(SorvikProjectStore::placingPodcastDemo(model.project.get(), file, duration));
                model.finishEdit(stepEngine | stepAutosave | stepAnalysis);
                // front() relies on placingPodcastDemo having left at least one track, the first
                // one with a clip.
                model.selectedTrackID.set(model.project.get().tracks.front().id);
                model.selectedClipID.set(model.project.get().tracks.front().clips.front().id);
                model.playheadTime.assign(0.0);
                model.endJob();
                model.scanSilencesForAllClips();
                model.toast("Loaded 8.4s Podcast Demo with voice phrases & silence pauses",
                            "8.4 sn Podcast Demo (konuşma + sessizlik durakları) yüklendi");
            };
        },
        [](SorvikStudioViewModel& model, const std::string& failure) {
            model.endJob();
            model.showToast(failure, true);
        });
}

void SorvikStudioViewModel::splitMidSideStemsOntoTracks() {
    if (!(project.get().totalDuration() > shortestStemTimeline)) {
        toast("Add audio before splitting Mid-Side stems.", "Mid-Side ayrıştırma için önce ses ekleyin.", true);
        return;
    }
    const auto job = beginExport();
    runInBackground(
        SorvikBackgroundWorkers::Priority::userInitiated,
        [snapshot = project.get(), folder = store_.recordingsDirectory() / "Stems", job,
         report = exportProgressSink(job)]() -> MainWork {
            // The seconds in the base name keep splits made at different times apart in the shared
            // Stems folder.
            const auto secondsSince1970 = std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count();
            const auto stems = SorvikExportEngine::exportMidSideStems(
                snapshot, folder, snapshot.name + "_" + std::to_string(secondsSince1970), SorvikExportFormat::wav24,
                {report, job->stop.get_token()}, SorvikExportEngine::OutputAccess::ownerOnly);
            // Tested before the waveforms, so a stopped split does not scan two files that are
            // about to go.
            if (job->stop.stop_requested()) return dropStems(stems);
            auto centre = std::make_shared<const WaveformPyramid>(AudioDSPEngine::computeWaveformPyramid(stems.vocalURL));
            auto side =
                std::make_shared<const WaveformPyramid>(AudioDSPEngine::computeWaveformPyramid(stems.instrumentalURL));
            return [stems, centre, side, job](SorvikStudioViewModel& model) {
                // The cancel can still come between the background check and this turn, so the
                // files are removed here as well.
                if (!model.finishExport(job)) {
                    removeQuietly({stems.vocalURL, stems.instrumentalURL});
                    return;
                }
                model.waveforms.modify([&](WaveformMap& map) {
                    map[stems.vocalURL.string()] = centre;
                    map[stems.instrumentalURL.string()] = side;
                });
                // Taken before any track changes, so the muting and both new tracks belong to one
                // undo step.
                model.recordUndo("Mid-Side Stem Split", model.project.get());
                SorvikProject next = model.project.get();
                // Muted before the stems are appended: the earlier tracks fall silent and do not
                // sound on top of the stems made from them.
                for (AudioTrack& track : next.tracks) track.isMuted = true;
                next.tracks.push_back(stemTrack("Stem \u00B7 Vocal (Mid)", SorvikTrackColor::emerald,
                                                wholeFileClip("Vocal / Center (Mid)", stems.vocalURL, centre->duration())));
                next.tracks.push_back(stemTrack(
                    "Stem \u00B7 Side (Inst)", SorvikTrackColor::amber,
                    wholeFileClip("Instrumental / Stereo (Side)", stems.instrumentalURL, side->duration())));
                model.setProject(std::move(next));
                model.finishEdit(stepEngine | stepAutosave | stepAnalysis);
                model.toast("Created Mid (Vocal) & Side (Instrumental) stem tracks",
                            "Mid (Vokal) ve Side (Enstrümantal) stem kanalları oluşturuldu");
            };
        },
        [job](SorvikStudioViewModel& model, const std::string& failure) {
            // A cancelled split was ended by cancelExports, and its failure is only the stop.
            if (!model.finishExport(job, false)) return;
            model.showToast(failure, true);
        });
}

// Renders like splitMidSideStemsOntoTracks but leaves the project alone and reveals the files
// instead. The job begins only once a folder is chosen, so a closed dialog leaves no busy count
// behind.
void SorvikStudioViewModel::exportMidSideStemsToFolder() {
    if (!(project.get().totalDuration() > shortestStemTimeline)) {
        toast("Nothing on timeline to split.", "Ayrıştırılacak ses yok.", true);
        return;
    }
    if (!fileDialogs_) return;
    const auto folder = fileDialogs_->chooseFolder(text("Export Stems Here", "Stemleri Buraya Aktar"));
    if (!folder) return;
    const auto job = beginExport();
    runInBackground(
        SorvikBackgroundWorkers::Priority::userInitiated,
        [snapshot = project.get(), folder = *folder, job, report = exportProgressSink(job)]() -> MainWork {
            const auto stems = SorvikExportEngine::exportMidSideStems(snapshot, folder, std::nullopt,
                                                                      SorvikExportFormat::wav24,
                                                                      {report, job->stop.get_token()});
            if (job->stop.stop_requested()) return dropStems(stems);
            return [stems, folder, job](SorvikStudioViewModel& model) {
                if (!model.finishExport(job)) {
                    removeQuietly({stems.vocalURL, stems.instrumentalURL});
                    return;
                }
                model.revealFiles_({stems.vocalURL, stems.instrumentalURL});
                model.toast("Exported Vocal & Side stems to " + folderName(folder), "Vokal ve Side stemler aktarıldı");
            };
        },
        [job](SorvikStudioViewModel& model, const std::string& failure) {
            if (!model.finishExport(job, false)) return;
            model.showToast(failure, true);
        });
}

// An empty effect clears the slot. The answer comes through a callback that may outlive the view
// model, hence the weak pointer.
void SorvikStudioViewModel::selectMasterAUv3Effect(const std::optional<AUv3EffectInfo>& effect) {
    // The engine ends a running playback; the next transport tick follows it.
    audioEngine_->loadMasterAUv3Effect(effect, [weak = std::weak_ptr(alive_), effect](std::exception_ptr failure) {
        const auto self = weak.lock();
        if (!self) return;
        SorvikStudioViewModel& model = **self;
        // The engine is the truth: after a failed load the chain runs without an effect.
        model.activeAUv3Effect.set(model.audioEngine_->activeAUv3Info());
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                // True also covers a silent device that was reported before, so a repeated failure
                // adds no second message; other errors show their own text.
                if (!model.reportDeviceNotAnswering(error)) model.showToast(error.what(), true);
            } catch (...) {
                model.showToast("Unknown error.", true);
            }
        } else if (effect) {
            model.toast("Loaded LV2: " + effect->name, "LV2 yüklendi: " + effect->name);
        } else {
            model.toast("Bypassed LV2 insert slot", "LV2 efekt yuvası temizlendi");
        }
    });
}

// Checks the timeline, asks for a place and resolves it before beginExport, so those early exits
// leave no job to end and the export sheet as it was.
void SorvikStudioViewModel::performBounceExport(SorvikExportFormat format, double sampleRate, bool applyMastering) {
    if (!(project.get().totalDuration() > shortestBounceTimeline)) {
        toast("Timeline is empty.", "Zaman çizelgesi boş.", true);
        return;
    }
    if (!fileDialogs_) return;
    const auto url = fileDialogs_->chooseSaveLocation(
        {text("Export Mastered Audio", "Mastered Ses Dışa Aktar"),
         SorvikExportEngine::sanitizedBaseName(project.get().name) + "." + std::string(fileExtension(format)), false});
    if (!url) return;
    // As every atomic write: only a regular file is replaced, and a link is written through.
    std::filesystem::path target;
    try {
        target = ZarnAtomicFile::destination(*url).path;
    } catch (const std::exception& refusal) {
        showToast(refusal.what(), true);
        return;
    }
    isExportSheetPresented.set(false);
    const auto job = beginExport();
    // Written beside the target and moved over it only when complete and still wanted, so a
    // cancelled bounce leaves the file that was there.
    const std::filesystem::path partial = ZarnAtomicFile::hiddenPathBeside(target, ".part");
    runInBackground(
        SorvikBackgroundWorkers::Priority::userInitiated,
        [snapshot = project.get(), job, report = exportProgressSink(job), partial, target, format, sampleRate,
         applyMastering]() -> MainWork {
            try {
                auto result = SorvikExportEngine::exportProject(snapshot, partial, format, sampleRate, applyMastering,
                                                                {report, job->stop.get_token()});
                // From here the partial file's life hangs on the guard. It is shared so that
                // copies of the closure hold one guard, and the file goes only with the last of
                // them.
                auto guard = std::make_shared<PartialFileGuard>(partial);
                // Stopped after its last block: nobody wants the file (the guard removes it).
                if (job->stop.stop_requested()) return {};
                // Mutable because the call moves the result out, so the closure is meant to run
                // once.
                return [result = std::move(result), job, guard, target](SorvikStudioViewModel& model) mutable {
                    model.finishBounce(job, guard->path, target, std::move(result));
                };
            } catch (...) {
                // A render that throws has no guard yet, so its partial file is removed here
                // before the failure travels on.
                removeQuietly({partial});
                throw;
            }
        },
        [job](SorvikStudioViewModel& model, const std::string& failure) {
            if (!model.finishExport(job, false)) return;
            model.showToast(failure, true);
        });
}

// Asks finishExport first, so a bounce cancelled after its render never replaces the target. The
// job is already retired when the rename runs, so a failure there needs only a message.
void SorvikStudioViewModel::finishBounce(const std::shared_ptr<ExportJob>& job, const std::filesystem::path& partial,
                                         const std::filesystem::path& target, SorvikExportResult result) {
    if (!finishExport(job)) {
        removeQuietly({partial});
        return;
    }
    std::error_code error;
    // The partial file lies in the target's own folder, so the rename can replace the target in
    // one step without copying.
    std::filesystem::rename(partial, target, error);
    if (error) {
        removeQuietly({partial});
        showToast(target.string() + ": " + error.message(), true);
        return;
    }
    // The render was given the partial path, so the final one is set before the file is revealed
    // and named in the messages.
    result.outputURL = target;
    revealFiles_({result.outputURL});
    const std::string fileName = result.outputURL.filename().string();
    const std::string size = ZarnByteFormatter::format(result.fileSizeBytes);
    const std::string loudness = result.loudness.formattedIntegrated();
    std::string logLine = "Exported " + fileName + " (" + size + ", " + loudness + ")";
    std::string english = "Exported " + fileName + " (" + loudness + " \u00B7 " + size + ")";
    std::string turkish = "Dışa aktarıldı: " + fileName + " (" + loudness + " \u00B7 " + size + ")";
    // Missing sources render as silence: the file is not what the person expects.
    const bool missing = !result.missingSourcePaths.empty();
    if (missing) {
        const std::string count = std::to_string(result.missingSourcePaths.size());
        // The log lists the paths, while the toast gives only their count.
        logLine += "; missing sources rendered as silence: ";
        for (std::size_t index = 0; index < result.missingSourcePaths.size(); ++index)
            logLine += (index ? ", " : "") + result.missingSourcePaths[index];
        english += " \u2014 " + count + " missing source file(s) rendered as silence";
        turkish += " \u2014 " + count + " eksik kaynak dosya sessiz aktarıldı";
    }
    logInfo("export", logLine);
    toast(english, turkish, missing);
}

// Has its own flag instead of the busy count. It is set before the work is queued, so a second
// call returns at once.
void SorvikStudioViewModel::runBroadcastComplianceDoctor() {
    if (isRunningComplianceDoctor.get()) return;
    isRunningComplianceDoctor.assign(true);
    showStatus({"Auditing ITU-R BS.1770-4 LUFS, 4\u00D7 True Peak, clips & chapters\u2026",
                "ITU-R BS.1770-4 LUFS, 4\u00D7 True Peak, klipler ve bölümler denetleniyor\u2026"},
               false);
    runInBackground(
        SorvikBackgroundWorkers::Priority::userInitiated,
        [snapshot = project.get(), measured = masterLoudness.get(), stop = quitStop_.get_token()]() -> MainWork {
            LoudnessMeasurement measurement = measured;
            // A usable earlier value is taken as it is: -16 goes straight to the diagnosis, while
            // -70 or NaN leads to a new measurement.
            if (!(measured.integratedLUFS > measuredLoudnessFloor)) {
                // A failed measurement is no failure of the audit: the diagnosis goes on with the
                // earlier value.
                try {
                    measurement = SorvikExportEngine::measureTimeline(snapshot, snapshot.sampleRate, true, nullptr,
                                                                      {{}, stop});
                } catch (const std::exception&) {
                }
            }
            // The studio is quitting: the report would go nowhere.
            if (stop.stop_requested()) return {};
            auto report = SorvikBroadcastDoctorAndChapterEngine::diagnoseProject(snapshot, measurement, std::nullopt);
            return [measurement, report = std::move(report)](SorvikStudioViewModel& model) {
                model.masterLoudness.assign(measurement);
                model.complianceReport.set(report);
                model.isRunningComplianceDoctor.assign(false);
                const std::string score = std::to_string(report.complianceScore);
                const bool hasFinding = !report.findings.empty();
                model.toast("Broadcast Doctor " + score + "/100 \u2014 " +
                                (hasFinding ? report.findings.front().titleEN : std::string("Compliant")),
                            "Yayın Doktoru " + score + "/100 \u2014 " +
                                (hasFinding ? report.findings.front().titleTR : std::string("Uyumlu")),
                            report.overallSeverity == SorvikDoctorSeverity::critical);
            };
        },
        [](SorvikStudioViewModel& model, const std::string&) { model.isRunningComplianceDoctor.assign(false); });
}
