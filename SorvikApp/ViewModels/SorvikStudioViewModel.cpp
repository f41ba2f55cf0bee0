/*
 * Holds the studio's open project, settings and messages as published properties and runs what
 * follows a change to them. An edit goes through applyEdit, which records undo, replaces the
 * project, derives its silences again and then runs the requested steps such as engine update and
 * autosave. Heavy work goes to the workers and comes back through the main executor, guarded by a
 * weak reference to `alive_` so that late results find no destroyed model. Messages are kept in
 * their source languages, so a language change can publish them again. prepareForTermination does
 * the final save; the destructor only stops what still runs.
 */
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <cmath>
#include <system_error>

#include "Platform/Memory/ZarnHeap.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Services/SorvikProjectStoreError.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

// Picks a ready device first, then an opener with its wait limit, then the engine's own default.
// The chosen members are moved out of `environment`, so they are empty afterwards.
std::unique_ptr<SorvikAudioEngine> makeAudioEngine(SorvikStudioEnvironment& environment) {
    if (environment.audioDevice) return std::make_unique<SorvikAudioEngine>(std::move(environment.audioDevice));
    if (environment.audioDeviceOpener) {
        return std::make_unique<SorvikAudioEngine>(std::move(environment.audioDeviceOpener),
                                                   environment.audioDeviceWait.value_or(SorvikAudioEngine::deviceWaitLimit));
    }
    return std::make_unique<SorvikAudioEngine>();
}

} // namespace

// Reads the store once, before the members exist, because several of them are initialised from the
// result. The settings are loaded first and the reason they were unreadable is asked for last.
SorvikStudioViewModel::StartupState SorvikStudioViewModel::loadStartupState(const SorvikProjectStore& store) {
    SorvikAppSettings settings = store.loadSettings();
    // The choice is not saved: a language that follows the system keeps following it.
    const ZarnLanguage language = ZarnLanguage::isFollowingSystem() ? ZarnLanguage::current() : settings.language;
    settings.language = language;
    return {std::move(settings), language, store.loadAutosaveOrStarter(), store.unreadableSettingsReason()};
}

SorvikStudioViewModel::SorvikStudioViewModel(SorvikProjectStore& store, SorvikStudioEnvironment environment)
    : SorvikStudioViewModel(store, std::move(environment), loadStartupState(store)) {}

// The environment is taken apart member by member, an empty entry being replaced by the shared
// default. The zoom's check refuses zero, negative, infinite and NaN values, so views cannot set
// them.
SorvikStudioViewModel::SorvikStudioViewModel(SorvikProjectStore& store, SorvikStudioEnvironment environment,
                                             StartupState startup)
    : project(std::move(startup.autosave.project)),
      settings(std::move(startup.settings)),
      language(startup.language),
      zoomPixelsPerSecond(initialZoomPixelsPerSecond, [](double zoom) { return std::isfinite(zoom) && zoom > 0; }),
      meters(AudioMeterSnapshot::silent()),
      masterLoudness(silentMeasurement()),
      store_(store),
      executor_(environment.executor ? std::move(environment.executor) : ZarnMainExecutor::shared()),
      workers_(environment.workers ? std::move(environment.workers) : SorvikWorkerPool::shared()),
      logger_(environment.logger ? std::move(environment.logger) : ZarnAppLogger::shared("Sorvik")),
      clipboard_(std::move(environment.clipboard)),
      fileDialogs_(std::move(environment.fileDialogs)),
      scanInstalledEffects_(environment.scanInstalledEffects ? std::move(environment.scanInstalledEffects)
                                                             : &AUv3PluginScanner::scanInstalledEffects),
      revealFiles_(std::move(environment.revealFiles)),
      commandBus_(environment.commandBus ? environment.commandBus : &ZarnSuiteCommandBus::shared()),
      telemetryBus_(environment.telemetryBus ? environment.telemetryBus : &ZarnSuiteTelemetryBus::shared()),
      audioEngine_(makeAudioEngine(environment)),
      alive_(std::make_shared<SorvikStudioViewModel*>(this)) {
    // clipboard_ and fileDialogs_ may stay null, but this function is given a default and is never
    // empty after construction.
    if (!revealFiles_) {
        revealFiles_ = [](const std::vector<std::filesystem::path>& files) {
            for (const auto& file : files) ZarnWorkspace::revealFile(file);
        };
    }
    selectFirstTrackAndClip();
    if (startup.autosave.state == SorvikProjectStore::AutosaveState::unreadable) {
        logError("project", "Autosave unreadable, starter project opened: " + startup.autosave.reason);
        toast("The autosaved project could not be read; the starter project is open and the unreadable file is "
              "kept beside it.",
              "Otomatik kaydedilen proje okunamadı; başlangıç projesi açıldı ve okunamayan dosya yanında saklanıyor.",
              true);
    }
    // The document is kept aside at its next change; until then the defaults stand.
    if (startup.unreadableSettings)
        logError("project", "Settings unreadable, defaults used: " + *startup.unreadableSettings);
    placeLeftOverTakes();
    // The engine learns the project's sources in the background, so the first play knows them.
    updateEngine();
    // Scanning the plugins reads every LV2 bundle, so it stays off the main thread.
    rescanInstalledEffects();
    refreshAllWaveformsAndLoudness();
}

SorvikStudioViewModel::~SorvikStudioViewModel() {
    if (suiteListening_) ZarnSuiteCommandBus::removeObserver(*suiteListening_);
    // From here on, posted work and timers that lock the weak reference find nothing and return,
    // even if they were queued before the cancellations below.
    alive_.reset();
    transportTimer_.cancel();
    toastDismissal_.cancel();
    analysisTimer_.cancel();
    // Work still running ends at its next block instead of finishing for nobody.
    if (analysisStop_) analysisStop_->request_stop();
    quitStop_.request_stop();
    for (const auto& job : exportJobs_) job->stop.request_stop();
}

LoudnessMeasurement SorvikStudioViewModel::silentMeasurement() {
    return LoudnessMeasurement{-70.0, -70.0, -70.0, -120.0, -120.0, -120.0, 0.0};
}

// ---- Computed ----

std::optional<AudioClip> SorvikStudioViewModel::selectedClip() const {
    if (!selectedClipID.get()) return std::nullopt;
    // The selected id can name a clip the project no longer holds; that counts as no selection.
    // The clip is returned as a copy, so changing it does not change the project.
    const auto found = SorvikTimelineEngine::findClip(*selectedClipID.get(), project.get());
    if (!found) return std::nullopt;
    return found->clip;
}

std::optional<ZarnUUID> SorvikStudioViewModel::selectedClipTrackID() const {
    if (!selectedClipID.get()) return std::nullopt;
    const auto found = SorvikTimelineEngine::findClip(*selectedClipID.get(), project.get());
    if (!found) return std::nullopt;
    // The index is valid because it was found in this same project and nothing changes the project
    // in between.
    return project.get().tracks[found->trackIndex].id;
}

// Counts the regions as they stand on the timeline, so a silence trimmed away from its clip is not
// included.
int SorvikStudioViewModel::totalDetectedSilenceCount() const {
    std::size_t count = 0;
    for (const auto& [clipID, regions] : detectedSilences.get()) count += regions.size();
    return static_cast<int>(count);
}

double SorvikStudioViewModel::totalDetectedSilenceDuration() const {
    double total = 0;
    for (const auto& [clipID, regions] : detectedSilences.get())
        total += SilenceDetectorEngine::totalSilenceDuration(regions);
    return total;
}

// ---- Settings, messages, persistence ----

void SorvikStudioViewModel::updateSettings(const std::function<void(SorvikAppSettings&)>& change) {
    const bool hidDockIcon = settings.get().hideDockIcon;
    // The change is made on a copy, so that assign can compare old and new and stays quiet when
    // they are equal.
    SorvikAppSettings changed = settings.get();
    change(changed);
    settings.assign(changed);
    if (language.assign(settings.get().language)) republishMessages();
    // Runs on every call, whichever setting was changed: the open project takes the default sample
    // rate.
    const double rate = settings.get().defaultSampleRate;
    modifyProject([rate](SorvikProject& open) { open.sampleRate = rate; });
    store_.saveSettings(settings.get());
    // Compared with the value read before the change, and called after the save, so the callback
    // runs only for a real switch.
    if (settings.get().hideDockIcon != hidDockIcon && onHideDockIconChanged)
        onHideDockIconChanged(settings.get().hideDockIcon);
}

void SorvikStudioViewModel::showToast(const std::string& message, bool isError) {
    showMessage({message, std::nullopt}, isError);
}

void SorvikStudioViewModel::showMessage(Message message, bool isError) {
    // Without this the previous toast's timer would clear the new message early. A repeated text
    // emits no change but still gets the full duration again.
    toastDismissal_.cancel();
    // The flag first: a view that draws the toast when the message changes reads it then.
    toastIsError.assign(isError);
    toastMessage.assign(text(message));
    // Passes a copy, since `message` is moved into toastText_ afterwards for a later language
    // change.
    showStatus(message, isError);
    persistentStatusTimestamp.assign(std::chrono::system_clock::now());
    toastText_ = std::move(message);
    toastDismissal_ = executor_->postAfter(toastDuration, [weak = std::weak_ptr(alive_)] {
        // Only the toast goes away; the persistent status text and its timestamp stay.
        if (const auto self = weak.lock()) (*self)->toastMessage.assign(std::nullopt);
    });
}

void SorvikStudioViewModel::showStatus(Message message, bool isError) {
    persistentStatusText.assign(text(message));
    persistentStatusIsError.assign(isError);
    statusText_ = std::move(message);
}

void SorvikStudioViewModel::republishMessages() {
    // toastText_ keeps its last message after the toast is dismissed, so the published value is
    // checked first; otherwise a language change would bring an old toast back.
    if (toastMessage.get()) toastMessage.assign(text(toastText_));
    if (statusText_) persistentStatusText.assign(text(*statusText_));
    if (autosaveFailureReason_) autosaveFailure.assign(text(*autosaveFailureReason_));
}

// Saves the open project and turns a failure into published state instead of letting the exception
// reach the edit that asked for the save. The reason stays set until a save succeeds, which is how
// a run of failures is recognised.
void SorvikStudioViewModel::autosaveQuietly() {
    try {
        const std::filesystem::path saved = store_.saveProject(project.get());
        autosaveFailureReason_.reset();
        autosaveFailure.assign(std::nullopt);
        noteAutosaveWentTo(saved);
    } catch (const std::exception& failure) {
        // Has to be read before the reason is overwritten below, or each failure would look like a
        // repeated one.
        const bool alreadyFailing = autosaveFailureReason_.has_value();
        // The platform's reasons for a failed write exist in English only: the Turkish line
        // names the step and the file without them.
        const auto* storeFailure = dynamic_cast<const SorvikProjectStoreError*>(&failure);
        autosaveFailureReason_ =
            Message{failure.what(), storeFailure ? storeFailure->localizedDescription(ZarnLanguage::tr)
                                                 : "Beklenmeyen bir hata oluştu."};
        autosaveFailure.assign(text(*autosaveFailureReason_));
        // One message per run of failures: an autosave follows nearly every edit. The footer
        // keeps saying the project is not saved until a save succeeds.
        if (alreadyFailing && !isTerminated_) return;
        // While terminating, each failure is logged even within a run, but no toast is queued
        // since the event loop may not show it.
        logError("project", std::string("Autosave failed: ") + failure.what());
        if (isTerminated_ || autosaveFailureToastQueued_) return;
        // Shown once the operation that saved has shown its own message, so it is not hidden;
        // by then a save may have succeeded, or failed for another reason.
        autosaveFailureToastQueued_ = true;
        // If a save fails, succeeds and fails again before this runs, the queued flag has held it
        // to one toast, and that toast gives the latest reason.
        postToMain([](SorvikStudioViewModel& model) {
            model.autosaveFailureToastQueued_ = false;
            if (!model.autosaveFailureReason_) return;
            const Message& reason = *model.autosaveFailureReason_;
            model.toast("Autosave failed: " + reason.en, "Otomatik kayıt başarısız: " + *reason.tr, true);
        });
    }
}

void SorvikStudioViewModel::noteAutosaveWentTo(const std::filesystem::path& file) {
    if (file == store_.defaultAutosaveURL()) {
        // Back at the usual place, so a later diversion is announced again, even to the same file.
        autosaveRecoveryFile_.reset();
        return;
    }
    // Repeated saves to the same recovery file are announced once.
    if (file == autosaveRecoveryFile_) return;
    autosaveRecoveryFile_ = file;
    if (isTerminated_) return;
    // Behind the operation's own message, as a failure's is.
    postToMain([file](SorvikStudioViewModel& model) {
        // A save made in the meantime may have gone elsewhere, which would make this message
        // outdated.
        if (model.autosaveRecoveryFile_ != file) return;
        const std::string name = "\"" + file.string() + "\"";
        model.toast("This studio's Projects folder was replaced; the project is saved to " + name + " instead.",
                    "Bu stüdyonun Projects klasörü değiştirildi; proje onun yerine " + name + " dosyasına kaydediliyor.",
                    true);
    });
}

void SorvikStudioViewModel::prepareForTermination() {
    if (isTerminated_) return;
    // Set before the rest so that a second call does nothing and the autosave at the end logs its
    // failure without posting a toast.
    isTerminated_ = true;
    if (suiteListening_) ZarnSuiteCommandBus::removeObserver(*suiteListening_);
    suiteListening_.reset();
    transportTimer_.cancel();
    transportTimer_ = {};
    // Quitting cancels running exports (their partial files go) and renders, so the workers
    // are not held by them.
    stopExportJobs();
    analysisTimer_.cancel();
    if (analysisStop_) analysisStop_->request_stop();
    quitStop_.request_stop();
    // A take still running is kept: it is placed before the engine goes and the final save.
    // One whose frames came before the tick that would announce it is kept the same way.
    if (recordingAwaitsFrames_ && audioEngine_->isCapturing()) announceTakeOnceCapturing();
    if (isRecording.get()) {
        // The take is placed only after the recording state is cleared, and before tearDown, so
        // the save below includes it.
        const auto take = audioEngine_->stopMicrophoneRecording();
        isRecording.assign(false);
        recordingStartTime_.reset();
        recordingElapsed.assign(0.0);
        if (take) placeTake(*take);
    }
    audioEngine_->tearDown();
    clearLiveTile();
    autosaveQuietly();
}

// ---- Helpers ----

std::string SorvikStudioViewModel::text(std::string_view en, std::string_view tr) const {
    return zarnText(en, tr, language.get());
}

std::string SorvikStudioViewModel::text(const Message& message) const {
    // A message without a Turkish text, as from showToast, appears as given in either language.
    return message.tr ? text(message.en, *message.tr) : message.en;
}

void SorvikStudioViewModel::toast(std::string_view en, std::string_view tr, bool isError) {
    showMessage({std::string(en), std::string(tr)}, isError);
}

void SorvikStudioViewModel::logInfo(std::string_view category, const std::string& message) const {
    logger_->log(ZarnLogLevel::info, category, message);
}

void SorvikStudioViewModel::logError(std::string_view category, const std::string& message) const {
    logger_->log(ZarnLogLevel::error, category, message);
}

// Work posted here is dropped if the model is destroyed before the executor reaches it, so `work`
// must use the reference it is given and not a captured `this`.
void SorvikStudioViewModel::postToMain(std::function<void(SorvikStudioViewModel&)> work) const {
    executor_->post([weak = std::weak_ptr(alive_), work = std::move(work)] {
        if (const auto self = weak.lock()) work(**self);
    });
}

// `work` runs on a worker and must not touch the model. What it returns is run on the main
// executor with the live model; if it throws, onFailure is run there instead with the error's
// text.
void SorvikStudioViewModel::runInBackground(SorvikBackgroundWorkers::Priority priority, std::function<MainWork()> work,
                                            FailureHandler onFailure) const {
    // The executor is captured as a shared pointer, so it can still be posted to when the model is
    // already gone.
    workers_->submit(priority, [executor = executor_, weak = std::weak_ptr(alive_), work = std::move(work),
                                onFailure = std::move(onFailure)] {
        MainWork next;
        std::string failure;
        bool failed = false;
        try {
            next = work();
        } catch (const std::exception& error) {
            failed = true;
            failure = error.what();
        } catch (...) {
            failed = true;
            failure = "Unknown error.";
        }
        // An empty result means there is nothing to do on the main thread. A failure without a
        // handler ends here as well, so onFailure is known to be set where it is called below.
        if (!next && !(failed && onFailure)) return;
        executor->post([weak, next = std::move(next), onFailure, failed, failure = std::move(failure)] {
            // Locked here and not on the worker, so the model's lifetime is checked on the thread
            // that uses it.
            const auto self = weak.lock();
            if (!self) return;
            if (failed) {
                onFailure(**self, failure);
            } else {
                next(**self);
            }
            (**self).giveBackMemoryWhenQuiet();
        });
    });
}

void SorvikStudioViewModel::giveBackMemoryWhenQuiet() {
    // Each finished job restarts the wait, so a burst of jobs leads to one release, after the last
    // of them.
    quietGiveBack_.cancel();
    quietGiveBack_ = executor_->postAfter(quietGiveBackDelay, [weak = std::weak_ptr(alive_)] {
        const auto self = weak.lock();
        if (!self) return;
        SorvikStudioViewModel& model = **self;
        // A stopped playback's segments go first, so its decoders retire and free theirs.
        model.audioEngine_->releaseRetiredGraphs();
        // On a worker: it walks every heap under its lock, milliseconds the window must not wait.
        model.workers_->submit(SorvikBackgroundWorkers::Priority::utility, [] { ZarnHeap::giveBackFreedMemory(); });
    });
}

bool SorvikStudioViewModel::isUsableSourcePath(const std::filesystem::path& path) {
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    // Folders and relative paths are refused too.
    std::error_code error;
    return path.is_absolute() && std::filesystem::is_regular_file(path, error);
}

void SorvikStudioViewModel::setProject(SorvikProject next) {
    // The project goes first because the silences are derived from it; its observers therefore run
    // before detectedSilences is updated.
    project.assign(std::move(next));
    republishSilences();
}

void SorvikStudioViewModel::recordUndo(const std::string& actionName, const SorvikProject& before) {
    undoManager_.recordState(actionName, before);
    undoHistoryChanged.emit();
}

void SorvikStudioViewModel::updateEngine() {
    audioEngine_->updateMastering(project.get().mastering);
    audioEngine_->updateTrackMix(project.get());
}

// `steps` is a set of bits: stepEngine | stepAutosave updates the engine, then saves, and skips
// the rest. stepUndo is not handled here, since undo needs the state before the edit; see
// applyEdit.
void SorvikStudioViewModel::finishEdit(unsigned steps) {
    if (steps & stepEngine) updateEngine();
    if (steps & stepAutosave) autosaveQuietly();
    if (steps & stepAnalysis) scheduleAnalysisRefresh();
    if (steps & stepSilences) scanSilencesForAllClips();
}

void SorvikStudioViewModel::applyEdit(const std::string& actionName, SorvikProject next, unsigned steps) {
    // Has to come before setProject, while project.get() is still the state to return to.
    if (steps & stepUndo) recordUndo(actionName, project.get());
    setProject(std::move(next));
    finishEdit(steps);
}

void SorvikStudioViewModel::republishSilences() {
    // Derived from the original scans each time, not from the last published regions, so a silence
    // cut off by a trim returns when the trim is undone.
    detectedSilences.assign(SorvikClipSilences::timelineRegions(scannedSilences_, project.get()));
}

void SorvikStudioViewModel::selectFirstTrackAndClip() {
    const auto& tracks = project.get().tracks;
    // An empty project clears both selections; a first track without clips is selected with no
    // clip.
    selectedTrackID.set(tracks.empty() ? std::nullopt : std::optional(tracks.front().id));
    selectedClipID.set(tracks.empty() || tracks.front().clips.empty() ? std::nullopt
                                                                      : std::optional(tracks.front().clips.front().id));
}
