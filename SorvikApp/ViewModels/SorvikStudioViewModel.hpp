#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikApp/ViewModels/SorvikClipSilences.hpp"
#include "SorvikApp/ViewModels/SorvikInspectorTab.hpp"
#include "SorvikApp/ViewModels/SorvikPublished.hpp"
#include "SorvikApp/ViewModels/SorvikStudioEnvironment.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportResult.hpp"
#include "SorvikCore/Models/AUv3EffectInfo.hpp"
#include "SorvikCore/Models/AudioClip.hpp"
#include "SorvikCore/Models/AudioMeterSnapshot.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/MasteringPreset.hpp"
#include "SorvikCore/Models/SilenceDetectionConfig.hpp"
#include "SorvikCore/Models/SilenceRegion.hpp"
#include "SorvikCore/Models/SorvikAppSettings.hpp"
#include "SorvikCore/Models/SorvikComplianceDoctorReport.hpp"
#include "SorvikCore/Models/SorvikExportFormat.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/WaveformPyramid.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"
#include "SorvikCore/Services/SorvikUndoManager.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class ZarnAppLogger;
struct ZarnSuiteCommandEnvelope;

// The studio's one state holder: the open project, the live audio engine, the undo history
// and every transient flag of the studio, and every studio operation. It lives on the main
// thread: every operation, every read and write of a property and every signal happens there.
// Heavy work runs on the worker pool with a copy of what it needs and comes back through the
// main executor; a result that finds the view model gone is dropped. No operation throws:
// failures end in an error toast (or are ignored where that is the rule).
//
// Views read the published properties, connect to their `changed` signals, set the few
// writable ones and call the operations; they never change the project themselves.
class SorvikStudioViewModel {
public:
    using TimePoint = ZarnMainExecutor::TimePoint;
    using Date = std::chrono::system_clock::time_point;
    // Waveforms are shared, never copied: a pyramid of an hour holds megabytes.
    using WaveformMap = std::map<std::string, std::shared_ptr<const WaveformPyramid>>;
    using SilenceMap = std::map<ZarnUUID, std::vector<SilenceRegion>>;

    static constexpr int undoHistoryLimit = 80;
    static constexpr double initialZoomPixelsPerSecond = 110;
    static constexpr std::chrono::milliseconds analysisDebounce{160};
    // Once the studio has been this quiet (no job ending, the transport idle), the memory freed
    // meanwhile goes back to the system.
    static constexpr std::chrono::milliseconds quietGiveBackDelay{2000};
    static constexpr std::chrono::milliseconds toastDuration{3200};
    static constexpr std::chrono::nanoseconds transportTickInterval{16'666'667};
    static constexpr std::chrono::milliseconds liveTileInterval{1500};
    // exportProgress changes at most once per interval.
    static constexpr std::chrono::milliseconds exportProgressInterval{100};

    // Start-up: settings (the system's language when the language follows it), the autosave
    // or the starter project, the first track and its first clip selected, then in the
    // background the effect scan, the waveform of every source, the analysis and the silence
    // scan. An unreadable autosave is reported once (the store keeps it aside).
    explicit SorvikStudioViewModel(SorvikProjectStore& store, SorvikStudioEnvironment environment = {});
    ~SorvikStudioViewModel();
    SorvikStudioViewModel(const SorvikStudioViewModel&) = delete;
    SorvikStudioViewModel& operator=(const SorvikStudioViewModel&) = delete;

    // ---- Published state ----
    SorvikPublished<SorvikProject> project;
    SorvikPublished<SorvikAppSettings> settings;
    SorvikPublished<ZarnLanguage> language;
    // Views move it through seek(to:).
    SorvikPublished<double> playheadTime{0.0};
    // Finite and positive.
    SorvikWritable<double> zoomPixelsPerSecond;
    SorvikPublished<bool> isPlaying{false};
    SorvikPublished<bool> isRecording{false};
    SorvikWritable<bool> isLooping{false};
    SorvikPublished<double> recordingElapsed{0.0};
    SorvikPublished<AudioMeterSnapshot> meters;
    SorvikPublished<LoudnessMeasurement> masterLoudness;
    // By source path exactly as the clips hold it; entries are added or replaced, never removed.
    SorvikPublished<WaveformMap> waveforms;
    // By clip id, in timeline seconds; a clip without silence has no entry. The regions follow
    // their clip when an edit moves or trims it.
    SorvikPublished<SilenceMap> detectedSilences;
    SorvikWritable<bool> showSilenceOverlay{true};
    // True from the start of a silence scan until the newest one started has published; the
    // silence ripple trim does nothing meanwhile, so it never cuts regions of older settings.
    SorvikPublished<bool> isScanningSilences{false};
    SorvikWritable<std::optional<ZarnUUID>> selectedTrackID;
    SorvikWritable<std::optional<ZarnUUID>> selectedClipID;
    SorvikWritable<SorvikInspectorTab> inspectorTab{SorvikInspectorTab::mastering};
    SorvikPublished<std::vector<AUv3EffectInfo>> installedAUv3Effects;
    SorvikWritable<std::optional<AUv3EffectInfo>> activeAUv3Effect;
    SorvikWritable<bool> isExportSheetPresented{false};
    SorvikWritable<bool> isSettingsSheetPresented{false};
    // True while at least one background job (demo, stems, bounce) runs.
    SorvikPublished<bool> isBusy{false};
    // True while a bounce or stem export runs that cancelExports() can stop.
    SorvikPublished<bool> isExportCancellable{false};
    // How far the running bounce and stem exports got, together: 0 when the first starts, then
    // rising (never falling, also when another export joins) to 1 as the last one succeeds;
    // empty whenever none runs (after success, failure or cancellation).
    SorvikPublished<std::optional<double>> exportProgress;
    SorvikPublished<std::optional<std::string>> toastMessage;
    SorvikPublished<bool> toastIsError{false};
    // The root view clears it.
    SorvikWritable<std::optional<SorvikComplianceDoctorReport>> complianceReport;
    SorvikPublished<bool> isRunningComplianceDoctor{false};
    SorvikPublished<std::string> persistentStatusText;
    SorvikPublished<bool> persistentStatusIsError{false};
    SorvikPublished<std::optional<Date>> persistentStatusTimestamp;
    // Why the last autosave failed, in the interface language, until one succeeds: the project
    // on disk is behind the one open, and the status footer says it is not saved for as long
    // as this is set.
    SorvikPublished<std::optional<std::string>> autosaveFailure;

    // After every change of the undo history (views enable undo and redo from it).
    mutable ZarnSignal<> undoHistoryChanged;

    // ---- Readable services ----
    const SorvikUndoManager& undoManager() const noexcept { return undoManager_; }
    SorvikAudioEngine& audioEngine() noexcept { return *audioEngine_; }
    const std::shared_ptr<ZarnAppLogger>& logger() const noexcept { return logger_; }
    ZarnMainExecutor& executor() const noexcept { return *executor_; }

    // Set by the application: told the new hide-dock-icon setting; shows the studio window.
    std::function<void(bool)> onHideDockIconChanged;
    std::function<void()> onOpenStudioRequested;

    // ---- Computed ----
    std::optional<AudioClip> selectedClip() const;
    std::optional<ZarnUUID> selectedClipTrackID() const;
    int totalDetectedSilenceCount() const;
    double totalDetectedSilenceDuration() const;

    // ---- State, messages, persistence ----
    // Applies the change to the settings, makes their language the interface language, sets
    // the project's rate to the default rate, saves the settings and reports a change of the
    // hide-dock-icon setting.
    void updateSettings(const std::function<void(SorvikAppSettings&)>& change);
    // Shows the transient message for 3.2 s and sets the persistent status line, both as given
    // whatever the language.
    void showToast(const std::string& message, bool isError);
    // Saves to the autosave file. A failure is logged and shown once per run of failures (not
    // at all when a save succeeds before the message is due) and stays in autosaveFailure until
    // a save succeeds. While the Projects folder is another's the store saves to a recovery
    // file instead, which a message names once.
    void autosaveQuietly();
    // Stops listening for suite commands, stops the transport timer, places a take still
    // recording, tears the engine down, removes the live tile and saves, in this order.
    void prepareForTermination();

    // ---- Suite presence ----
    // Listens on the suite's command bus as Sorvik (a command left before launch is taken
    // 0.35 s later); every command comes to handleSuiteCommand on the main executor.
    void startListeningForSuiteCommands();
    // Logs every command in "suite"; the open-audio-file command asks for the studio window
    // and imports the file it names.
    void handleSuiteCommand(const ZarnSuiteCommandEnvelope& envelope);

    // ---- Editing ----
    void undo();
    void redo();
    void cutSelectedClip();
    void copySelectedClip();
    void pasteClipboardClip();
    void duplicateSelectedClip();
    void splitAtPlayhead();
    void deleteSelectedClip(bool ripple);
    void trimSelectedClipStart(double deltaSeconds);
    void trimSelectedClipEnd(double newDuration);
    // Each value left out leaves that property alone; a value that is not finite is ignored.
    void updateSelectedClipProperties(std::optional<double> gainDB, std::optional<double> fadeIn,
                                      std::optional<double> fadeOut);
    void addTrack();
    void removeTrack(const ZarnUUID& id);
    void armTrack(const ZarnUUID& id);
    void toggleMute(const ZarnUUID& trackID);
    void toggleSolo(const ZarnUUID& trackID);
    void setTrackVolume(const ZarnUUID& trackID, double volume);
    void setTrackPan(const ZarnUUID& trackID, double pan);
    void autoAlignTracks(bool packPerTrack);
    void applyMasteringPreset(MasteringPreset preset);
    void applyOneClickAutoNormalize(std::optional<double> targetLUFS);
    void rippleTrimAllDetectedSilences();
    void addChapterAtPlayhead(const std::string& title);
    void removeChapter(const ZarnUUID& id);

    // The mastering inspector's controls: the change is applied in place, the mastering pushed
    // to the engine, saved and analysed again, without an undo step. Only what the change touched
    // is limited: a changed number is clamped to its range, one that is not finite keeps the
    // stored value; all else (a band list of any length included) stays exactly as stored. The
    // change itself marks the preset custom where a hand edit does.
    void updateMasteringSettings(const std::function<void(MasteringChainSettings&)>& change);
    // The silence-detection controls: applied in place (within the settings' limits), then all
    // clips are scanned again; no undo step, no autosave.
    void updateSilenceConfig(const std::function<void(SilenceDetectionConfig&)>& change);

    // ---- Transport and microphone ----
    void play();
    void pause();
    void stop();
    void seek(double to);
    void startRecording();
    // Also cancels a start that is still on its way to the engine.
    void stopRecording();
    // Stops a take that runs or is starting, else starts one: toggles given one after another
    // each act on the state the one before left.
    void toggleRecording();

    // ---- Import, waveforms, analysis ----
    // Imports an absolute path to a regular audio file as one clip: into the given track when
    // it exists, else the first armed track, else the first track, else a new one; at `at`, else
    // at that track's end. The file is inspected on a worker; imports are placed (or refused,
    // with their messages) one by one in the order they were asked for, each as soon as its own
    // inspection and every earlier import are done. A path refused before it is opened, with no
    // import waiting before it, is refused at once.
    void importAudioFile(const std::filesystem::path& url, std::optional<ZarnUUID> intoTrack = std::nullopt,
                         std::optional<double> at = std::nullopt);
    // As importAudioFile, into the track selected when the file is placed (the drop and the panel).
    void importAudioFileIntoSelectedTrack(const std::filesystem::path& url);
    void openImportFilePanel();
    // Imports asked for and not yet placed or refused.
    std::size_t pendingImportCount() const noexcept { return pendingImports_.size(); }
    void refreshAllWaveformsAndLoudness();
    void scanSilencesForAllClips();
    void scheduleAnalysisRefresh();
    // Scans the installed effects again in the background.
    void rescanInstalledEffects();

    // ---- Background jobs and exports ----
    void loadPodcastDemo();
    void splitMidSideStemsOntoTracks();
    void exportMidSideStemsToFolder();
    void selectMasterAUv3Effect(const std::optional<AUv3EffectInfo>& effect);
    void performBounceExport(SorvikExportFormat format, double sampleRate, bool applyMastering);
    void runBroadcastComplianceDoctor();
    // Stops the running bounce and stem exports as far as the person is concerned: they are
    // told at once and the busy flag follows; what the exports write is removed when they end,
    // so a cancelled bounce never replaces the file that was there and no stem track appears.
    void cancelExports();

    // ---- Chapters and project files ----
    void exportChaptersToFolder();
    void copyYouTubeChaptersToClipboard();
    void copyFFMetadataChapters();
    void openProjectPanel();
    void saveProjectAs();

    // The measurement published when the timeline is too short to measure.
    static LoudnessMeasurement silentMeasurement();

private:
    struct StartupState {
        SorvikAppSettings settings;
        ZarnLanguage language;
        SorvikProjectStore::AutosaveLoad autosave;
        std::optional<std::string> unreadableSettings;
    };
    static StartupState loadStartupState(const SorvikProjectStore& store);
    SorvikStudioViewModel(SorvikProjectStore& store, SorvikStudioEnvironment environment, StartupState startup);

    // The steps of the edit road besides the core operation itself.
    enum Step : unsigned {
        stepUndo = 1u << 0,
        stepEngine = 1u << 1,
        stepAutosave = 1u << 2,
        stepAnalysis = 1u << 3,
        stepSilences = 1u << 4,
    };
    // A shown message in both languages, so it follows a change of language. A message given
    // as one string has no Turkish text and stays as given.
    struct Message {
        std::string en;
        std::optional<std::string> tr;
    };

    std::string text(std::string_view en, std::string_view tr) const;
    std::string text(const Message& message) const;
    void toast(std::string_view en, std::string_view tr, bool isError = false);
    void showMessage(Message message, bool isError);
    // Sets the status line alone (no toast, the timestamp kept).
    void showStatus(Message message, bool isError);
    // After a change of language: the toast still shown and the status line in the new one.
    void republishMessages();
    void logInfo(std::string_view category, const std::string& message) const;
    void logError(std::string_view category, const std::string& message) const;

    // Runs `work` on the main executor while the view model exists.
    void postToMain(std::function<void(SorvikStudioViewModel&)> work) const;
    using MainWork = std::function<void(SorvikStudioViewModel&)>;
    using FailureHandler = std::function<void(SorvikStudioViewModel&, const std::string& description)>;
    // Runs `work` on the pool; what it returns runs on the main thread while the view model
    // exists. When `work` throws, `onFailure` gets the error's description there instead.
    void runInBackground(SorvikBackgroundWorkers::Priority priority, std::function<MainWork()> work,
                         FailureHandler onFailure = {}) const;
    // (Re)starts the wait for quiet: jobs free their decodings on the workers and their results
    // here, inside glibc's heaps, below blocks still held, where no threshold reaches them.
    void giveBackMemoryWhenQuiet();

    // Publishes a new project and moves the silences with their clips.
    void setProject(SorvikProject next);
    template <typename Change>
    void modifyProject(Change&& change);
    void recordUndo(const std::string& actionName, const SorvikProject& before);
    void updateEngine();
    // The steps after the core result was published, in the road's order.
    void finishEdit(unsigned steps);
    void applyEdit(const std::string& actionName, SorvikProject next, unsigned steps);
    // Undo and redo: the snapshot's project, then the engine, autosave, waveforms, analysis, toast.
    void restoreFromHistory(std::optional<SorvikProject> restored, std::string_view en, std::string_view tr);
    void republishSilences();
    void selectFirstTrackAndClip();

    void loadWaveform(const std::string& path);
    void startAnalysis(std::uint64_t generation, SorvikProject snapshot);
    void finishAnalysis();
    void beginJob();
    void endJob();
    struct ExportJob {
        bool cancelled = false; // main thread
        // Tells the worker to stop; the export engine ends at its next block.
        std::stop_source stop;
        // Written by the worker: the engine's last report, and whether an update of the
        // published progress is already on its way to the main thread.
        std::atomic<double> fraction{0};
        std::atomic<bool> updateQueued{false};
    };
    std::shared_ptr<ExportJob> beginExport();
    // For the worker: hands the engine's reports to the main thread, one queued update at a time.
    std::function<void(double fraction)> exportProgressSink(const std::shared_ptr<ExportJob>& job) const;
    // Ends the job's busy state; false when it was cancelled (its results are then dropped).
    // The ended job counts as done in the progress, which shows 1 before it clears only when
    // the last job of the batch succeeded.
    bool finishExport(const std::shared_ptr<ExportJob>& job, bool succeeded = true);
    // Cancels every running export quietly: its results are dropped and its files removed.
    void stopExportJobs();
    // Publishes the exports' progress now, or once the interval since the last change passed.
    void noteExportProgress();
    void publishExportProgress();
    void clearExportProgressIfIdle();
    void finishBounce(const std::shared_ptr<ExportJob>& job, const std::filesystem::path& partial,
                      const std::filesystem::path& target, SorvikExportResult result);

    void startTransportTimerIfNeeded();
    void stopTransportTimerIfIdle();
    void tickTransport();
    void announceTakeOnceCapturing();
    // Tells the person once per take that its sidecar could not be written.
    void tellTakePlacementFailureOnce();
    // Whether `failure` is the engine's device not answering; said once, not at every press.
    bool reportDeviceNotAnswering(const std::exception& failure);
    void placeTake(const SorvikRecordingTake& take);
    // Puts a take on the timeline at `start` on `track` (a new one when none) with the edit
    // road; its sidecar goes once the autosave holds it. Answers the track's name, or nothing
    // (with a message) when the take would end past the timeline's limit.
    std::optional<std::string> insertTake(const std::filesystem::path& take, double duration, double start,
                                          const AudioTrack* track);
    // Start-up: places the takes a crash or kill left out of the project where their sidecars
    // say, and says so.
    void placeLeftOverTakes();
    void publishLiveActivityTile(bool force);
    void clearLiveTile();

    static bool isUsableSourcePath(const std::filesystem::path& path);
    // What keeps a path from outside out of the project: the project file stores paths as
    // UTF-8 text, and the file system reads a name only up to a NUL byte.
    enum class PathProblem { none, holdsNUL, notUTF8 };
    static PathProblem storageProblem(const std::filesystem::path& path);
    // A path as a message can show it: bytes that are not UTF-8 and NULs as U+FFFD.
    static std::string displayName(const std::filesystem::path& path);
    // Whether a clip of `duration` seconds may start at `start`: a render takes the timeline
    // only up to SorvikCheckedConversions::maximumSeconds.
    static bool fitsOnTimeline(double start, double duration);
    // Where a new clip goes: the preferred track when it exists, else the first armed track,
    // else the first track; none when the project has no track.
    const AudioTrack* trackForNewClip(std::optional<ZarnUUID> preferred) const;
    // The track's id; with none, a new track is published first (before the undo step, so
    // undoing the new clip keeps it).
    ZarnUUID publishedTrackID(const AudioTrack* track);
    struct PendingImport;
    void queueImport(const std::filesystem::path& url, std::optional<ZarnUUID> intoTrack, bool intoSelectedTrack,
                     std::optional<double> at);
    // Places the first waiting import when its inspection is back, and the next ones on later
    // turns of the main loop.
    void placeReadyImports();
    // Asks for a turn that places the first waiting import once it is ready (one turn at a time).
    void queueImportTurn();
    void placeImport(const PendingImport& pending);

    SorvikProjectStore& store_;
    std::shared_ptr<ZarnMainExecutor> executor_;
    std::shared_ptr<SorvikBackgroundWorkers> workers_;
    std::shared_ptr<ZarnAppLogger> logger_;
    std::shared_ptr<SorvikClipboard> clipboard_;
    std::shared_ptr<SorvikFileDialogs> fileDialogs_;
    std::function<std::vector<AUv3EffectInfo>()> scanInstalledEffects_;
    std::function<void(const std::vector<std::filesystem::path>&)> revealFiles_;
    ZarnSuiteCommandBus* commandBus_;
    ZarnSuiteTelemetryBus* telemetryBus_;
    std::optional<std::uint64_t> suiteListening_;

    std::unique_ptr<SorvikAudioEngine> audioEngine_;
    bool hasReportedDeviceNotAnswering_ = false;
    SorvikUndoManager undoManager_{undoHistoryLimit};
    std::optional<AudioClip> copiedClip_;

    ZarnTimerHandle transportTimer_;
    ZarnTimerHandle toastDismissal_;
    Message toastText_;
    std::optional<Message> statusText_;
    bool recordingStartPending_ = false;
    // The engine has started the take; it is announced once the input delivers frames, or given
    // up when none come within longestInputStartSeconds.
    static constexpr double longestInputStartSeconds = 5.0;
    bool recordingAwaitsFrames_ = false;
    std::string recordingFileName_;
    std::uint64_t recordingStartRequest_ = 0;
    std::optional<TimePoint> recordingStartTime_;
    double recordingStartPosition_ = 0;
    bool takePlacementFailureTold_ = false;
    std::optional<TimePoint> lastLiveTilePublish_;

    ZarnTimerHandle quietGiveBack_;
    // Only the newest analysis and silence scan started may publish.
    ZarnTimerHandle analysisTimer_;
    std::shared_ptr<std::stop_source> analysisStop_;
    std::shared_ptr<std::stop_source> silenceScanStop_;
    // Ends the doctor's render, waveform builds and silence scans when the studio quits, so the
    // workers are not held by them.
    std::stop_source quitStop_;
    std::uint64_t analysisGeneration_ = 0;
    // One render at a time: an hour of audio renders into more than a gigabyte, so a newer
    // analysis waits for the running one (whose result is then dropped) instead of joining it.
    bool isAnalysisRunning_ = false;
    std::optional<std::pair<std::uint64_t, SorvikProject>> waitingAnalysis_;
    std::uint64_t silenceScanGeneration_ = 0;
    std::uint64_t effectScanGeneration_ = 0;
    std::set<std::string> pendingWaveforms_;
    // In the order asked for; the first is placed once its inspection is back.
    std::deque<std::shared_ptr<PendingImport>> pendingImports_;
    bool importTurnQueued_ = false;
    // An import placed without its save while others wait behind it; when the run last saved.
    bool importSaveOwed_ = false;
    std::optional<TimePoint> lastImportSave_;
    SorvikClipSilences::ScanMap scannedSilences_;
    // Cut Silence pressed while a rescan ran (the id of the project it was pressed on): carried
    // out on the new regions when the scan ends, unless another project was opened meanwhile.
    std::optional<ZarnUUID> cutSilencesAfterScan_;
    void finishSilenceScan();

    int runningJobs_ = 0;
    std::vector<std::shared_ptr<ExportJob>> exportJobs_;
    // The exports that ran together since the last idle moment, and how many of them ended.
    int exportBatchSize_ = 0;
    int exportBatchFinished_ = 0;
    std::optional<TimePoint> lastExportProgressChange_;
    ZarnTimerHandle exportProgressTimer_;

    bool isTerminated_ = false;
    // Why autosaves fail, in both languages, while they do; whether the message about it is
    // on its way to the main executor.
    std::optional<Message> autosaveFailureReason_;
    bool autosaveFailureToastQueued_ = false;
    // Where autosaves go while the Projects folder is another's.
    std::optional<std::filesystem::path> autosaveRecoveryFile_;
    void noteAutosaveWentTo(const std::filesystem::path& file);

    // Lets work queued on the main executor see whether the view model still exists.
    std::shared_ptr<SorvikStudioViewModel*> alive_;
};

template <typename Change>
void SorvikStudioViewModel::modifyProject(Change&& change) {
    project.modify(std::forward<Change>(change));
    republishSilences();
}
