// The transport (play, pause, stop, seek, the 1/60 s tick) and microphone takes.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngineError.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"
#include "SorvikCore/Models/SorvikConversionError.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"

namespace {

constexpr double shortestPlayableTimeline = 0.02;
constexpr double restartMargin = 0.03;
constexpr double shortestKeptTake = 0.05;
// What the engine gives back as a take at all.
constexpr double shortestKeptRecording = 0.02;

double seconds(ZarnMainExecutor::Duration duration) { return std::chrono::duration<double>(duration).count(); }

// The store's take names, remembering the one the engine took. A name carries the project's
// rate; the file keeps the input's own. A project file's rate is taken as stored, so one the
// store cannot name (0, not finite, out of range) gives way to the input's.
class NamingDestination final : public SorvikRecordingDestination {
public:
    NamingDestination(const SorvikProjectStore& store, double projectSampleRate)
        : store_(store), projectSampleRate_(projectSampleRate) {}
    std::filesystem::path nextRecordingURL(double inputSampleRate) override {
        try {
            lastURL = store_.nextRecordingURL(projectSampleRate_);
        } catch (const SorvikConversionError&) {
            lastURL = store_.nextRecordingURL(inputSampleRate);
        }
        return lastURL;
    }
    std::filesystem::path lastURL;

private:
    const SorvikProjectStore& store_;
    const double projectSampleRate_;
};

bool isDiskFull(const SorvikRecordingTake& take) {
    return take.writeFailureCode == std::errc::no_space_on_device;
}

} // namespace

void SorvikStudioViewModel::play() {
    const double total = project.get().totalDuration();
    if (!(total > shortestPlayableTimeline)) {
        toast("Drop an audio file or load Podcast Demo to play.",
              "Oynatmak için ses dosyası bırakın veya Podcast Demo yükleyin.", true);
        return;
    }
    // A finished playback starts again from the beginning.
    if (playheadTime.get() >= total - restartMargin) playheadTime.assign(0.0);
    try {
        audioEngine_->play(project.get(), playheadTime.get());
    } catch (const std::exception& failure) {
        if (reportDeviceNotAnswering(failure)) return;
        logError("audio", std::string("Playback failed: ") + failure.what());
        showToast(failure.what(), true);
        return;
    }
    isPlaying.assign(audioEngine_->isPlaying());
    // Nothing left to schedule from here: no timer ticks on for an idle transport.
    if (isPlaying.get()) startTransportTimerIfNeeded();
    else stopTransportTimerIfIdle();
    publishLiveActivityTile(true);
}

void SorvikStudioViewModel::pause() {
    playheadTime.assign(audioEngine_->currentPlaybackTime());
    audioEngine_->stopPlayback();
    isPlaying.assign(false);
    meters.assign(audioEngine_->currentMeters());
    stopTransportTimerIfIdle();
    publishLiveActivityTile(true);
}

void SorvikStudioViewModel::stop() {
    audioEngine_->stopPlayback();
    isPlaying.assign(false);
    playheadTime.assign(0.0);
    meters.assign(AudioMeterSnapshot::silent());
    stopTransportTimerIfIdle();
    publishLiveActivityTile(true);
}

void SorvikStudioViewModel::seek(double to) {
    if (std::isnan(to)) return;
    const double upper = std::max(project.get().totalDuration() + 2, 10.0);
    playheadTime.assign(std::max(std::min(to, upper), 0.0));
    if (!isPlaying.get()) return;
    try {
        audioEngine_->play(project.get(), playheadTime.get());
    } catch (const std::exception&) {
        stop();
    }
}

bool SorvikStudioViewModel::reportDeviceNotAnswering(const std::exception& failure) {
    const auto* engineFailure = dynamic_cast<const SorvikAudioEngineError*>(&failure);
    if (!engineFailure || engineFailure->errorCase() != SorvikAudioEngineError::Case::deviceNotAnswering) return false;
    // Every press would say it again while the device stays silent.
    if (hasReportedDeviceNotAnswering_) return true;
    hasReportedDeviceNotAnswering_ = true;
    logError("audio", std::string("Nothing plays or records: ") + failure.what());
    toast("The sound device does not answer, so nothing can play or record for now.",
          "Ses aygıtı yanıt vermiyor, bu yüzden şimdilik oynatma ve kayıt yapılamıyor.", true);
    return true;
}

void SorvikStudioViewModel::startTransportTimerIfNeeded() {
    if (transportTimer_) return;
    transportTimer_ = executor_->scheduleRepeating(transportTickInterval, [weak = std::weak_ptr(alive_)] {
        if (const auto self = weak.lock()) (*self)->tickTransport();
    });
}

void SorvikStudioViewModel::stopTransportTimerIfIdle() {
    if (isPlaying.get() || isRecording.get() || recordingAwaitsFrames_) return;
    transportTimer_.cancel();
    transportTimer_ = {};
    giveBackMemoryWhenQuiet();
}

void SorvikStudioViewModel::tickTransport() {
    announceTakeOnceCapturing();
    if (isRecording.get()) {
        // A take whose file takes nothing more (a full disk) ends at once, as R would end it.
        if (audioEngine_->hasTakeFailed()) stopRecording();
        else tellTakePlacementFailureOnce();
    }
    meters.assign(audioEngine_->currentMeters());
    if (isRecording.get() && recordingStartTime_) recordingElapsed.assign(seconds(executor_->now() - *recordingStartTime_));
    if (isPlaying.get() && !audioEngine_->isPlaying()) {
        // The engine ended playback itself (an effect load): the playhead stays where it was
        // last heard, and the person plays again.
        isPlaying.assign(false);
        stopTransportTimerIfIdle();
        publishLiveActivityTile(true);
        return;
    }
    if (isPlaying.get()) {
        // The engine runs the loop itself, so a wrap plays on without a gap.
        audioEngine_->updateLoop(project.get(), isLooping.get());
        const double time = audioEngine_->currentPlaybackTime();
        if (audioEngine_->hasReachedPlaybackEnd()) {
            // Looping switched on too late for the engine to prepare the next pass.
            if (isLooping.get()) {
                playheadTime.assign(0.0);
                try {
                    audioEngine_->play(project.get(), 0);
                } catch (const std::exception&) {
                }
            } else {
                playheadTime.assign(project.get().totalDuration());
                pause();
            }
        } else {
            playheadTime.assign(time);
        }
    }
    publishLiveActivityTile(false);
}

void SorvikStudioViewModel::startRecording() {
    // A start that waits for the engine refuses a second one, so one take captures at a time.
    if (isRecording.get() || recordingStartPending_ || recordingAwaitsFrames_) return;
    // Every take becomes a clip whose path the project stores.
    const std::filesystem::path folder = store_.recordingsDirectory();
    if (storageProblem(folder) != PathProblem::none) {
        const std::string shown = displayName(folder);
        logError("recording", "Mic recording refused, the project cannot store the path " + shown);
        toast("Cannot record into " + shown + ": the project can only store file paths in UTF-8.",
              shown + " klasörüne kayıt yapılamıyor: proje yalnızca UTF-8 dosya yollarını saklayabilir.", true);
        return;
    }
    recordingStartPending_ = true;
    const std::uint64_t request = ++recordingStartRequest_;
    const double start = playheadTime.get();
    postToMain([start, request](SorvikStudioViewModel& model) {
        // A stop (or a newer start) that came first wins: toggles apply in their order.
        if (!model.recordingStartPending_ || request != model.recordingStartRequest_) return;
        model.recordingStartPending_ = false;
        if (model.isTerminated_) return;
        NamingDestination destination(model.store_, model.project.get().sampleRate);
        SorvikTakeSidecar placement;
        if (const AudioTrack* track = model.trackForNewClip(std::nullopt)) placement.trackID = track->id;
        placement.timelineStart = start;
        try {
            // The store names the take and never reuses a name ("_2", "_3").
            model.audioEngine_->startMicrophoneRecording(destination, placement);
        } catch (const std::exception& failure) {
            if (model.reportDeviceNotAnswering(failure)) return;
            model.logError("recording", std::string("Mic recording failed: ") + failure.what());
            model.showToast(failure.what(), true);
            return;
        }
        // The input may deliver its first frames only a second later: the take is announced once
        // they flow (the next transport tick that sees them); it holds them from the first.
        model.recordingAwaitsFrames_ = true;
        model.recordingStartTime_ = model.executor_->now();
        model.recordingStartPosition_ = start;
        model.recordingFileName_ = destination.lastURL.filename().string();
        model.startTransportTimerIfNeeded();
        model.announceTakeOnceCapturing();
    });
}

void SorvikStudioViewModel::announceTakeOnceCapturing() {
    if (!recordingAwaitsFrames_) return;
    if (!audioEngine_->isCapturing()) {
        if (!recordingStartTime_ || seconds(executor_->now() - *recordingStartTime_) < longestInputStartSeconds) return;
        // An input that never delivers is no microphone: the empty take goes.
        recordingAwaitsFrames_ = false;
        recordingStartTime_.reset();
        audioEngine_->stopMicrophoneRecording();
        stopTransportTimerIfIdle();
        const std::string failure = SorvikAudioEngineError::noInputDeviceAvailable().what();
        logError("recording", "Mic recording failed: " + failure);
        showToast(failure, true);
        return;
    }
    recordingAwaitsFrames_ = false;
    // The take is placed where its first frame was heard against what plays; without playback,
    // where the playhead stood.
    if (isPlaying.get()) {
        if (const auto heard = audioEngine_->playbackTimeAtTakeStart()) {
            recordingStartPosition_ = std::max(*heard, 0.0);
        }
    }
    isRecording.assign(true);
    takePlacementFailureTold_ = false;
    recordingStartTime_ = executor_->now();
    recordingElapsed.assign(0.0);
    audioEngine_->placeRunningTake(recordingStartPosition_);
    publishLiveActivityTile(true);
    logInfo("recording", "Live mic recording started -> " + recordingFileName_);
    const std::string timecode = SorvikTimeFormatter::timecode(recordingStartPosition_);
    toast("Recording microphone at " + timecode, "Mikrofon kaydı başladı (" + timecode + ")");
}

void SorvikStudioViewModel::tellTakePlacementFailureOnce() {
    if (takePlacementFailureTold_) return;
    const auto failure = audioEngine_->takePlacementFailure();
    if (!failure) return;
    takePlacementFailureTold_ = true;
    logError("recording", "Mic take placement not saved beside it: " + *failure);
    toast("This take records without crash recovery: its placement file could not be written.",
          "Bu kayıt çökme kurtarması olmadan sürüyor: yerleşim dosyası yazılamadı.", true);
}

void SorvikStudioViewModel::stopRecording() {
    if (recordingStartPending_) {
        // The take has not begun: the stop cancels it.
        recordingStartPending_ = false;
        return;
    }
    if (recordingAwaitsFrames_) {
        if (!audioEngine_->isCapturing()) {
            // Nothing was captured yet: the engine removes the empty take.
            recordingAwaitsFrames_ = false;
            audioEngine_->stopMicrophoneRecording();
            stopTransportTimerIfIdle();
            return;
        }
        // Frames came before the tick that would announce them: the take is ended like any
        // other, rather than left with its sidecar for the next start to place.
        announceTakeOnceCapturing();
    }
    if (!isRecording.get()) return;
    const auto take = audioEngine_->stopMicrophoneRecording();
    isRecording.assign(false);
    recordingStartTime_.reset();
    recordingElapsed.assign(0.0);
    stopTransportTimerIfIdle();
    if (!take) {
        toast("Recording stopped (too short to keep).", "Kayıt durduruldu (çok kısa).", true);
    } else if (!(take->duration > 0)) {
        // Not a single frame reached the disk; the engine removed the empty file.
        const std::string failure = take->writeFailure.value_or("Nothing was recorded.");
        logError("recording", "Mic take lost: " + failure);
        if (isDiskFull(*take)) {
            toast("The disk is full, so recording stopped: nothing of the take could be saved.",
                  "Disk dolduğu için kayıt durdu: kayıttan hiçbir şey kaydedilemedi.", true);
        } else {
            showToast(failure, true);
        }
    } else {
        placeTake(*take);
    }
    publishLiveActivityTile(true);
}

void SorvikStudioViewModel::toggleRecording() {
    if (isRecording.get() || recordingStartPending_ || recordingAwaitsFrames_) {
        stopRecording();
    } else {
        startRecording();
    }
}

void SorvikStudioViewModel::placeTake(const SorvikRecordingTake& take) {
    const double duration = take.duration;
    if (take.placementFailure && !takePlacementFailureTold_)
        logError("recording", "Mic take placement not saved beside it: " + *take.placementFailure);
    // Where recording started: the playhead may have moved while the take ran.
    const auto trackName = insertTake(take.url, duration, recordingStartPosition_, trackForNewClip(std::nullopt));
    if (!trackName) return;
    playheadTime.assign(recordingStartPosition_ + std::max(duration, shortestKeptTake));
    logInfo("recording", "Recorded clip inserted (" + ZarnNumberFormat::fixed(duration, 2) + "s)");
    const std::string secondsText = ZarnNumberFormat::fixed(duration, 1) + "s";
    if (!take.writeFailure) {
        toast("Saved mic take (" + secondsText + ") to " + *trackName,
              "Mikrofon kaydı (" + secondsText + ") " + *trackName + " kanalına eklendi");
        return;
    }
    logError("recording", "Mic take incomplete: " + *take.writeFailure);
    if (isDiskFull(take)) {
        toast("The disk is full, so recording stopped: saved mic take (" + secondsText + ") to " + *trackName,
              "Disk dolduğu için kayıt durdu: mikrofon kaydı (" + secondsText + ") " + *trackName +
                  " kanalına eklendi",
              true);
    } else if (take.writeFailureCode) {
        // Any other failed write ends the take the same way; the reason is the system's own text.
        toast("Recording stopped, the take could not be written (" + *take.writeFailure + "): saved mic take (" +
                  secondsText + ") to " + *trackName,
              "Kayıt yazılamadığı için durdu (" + *take.writeFailure + "): mikrofon kaydı (" + secondsText + ") " +
                  *trackName + " kanalına eklendi",
              true);
    } else {
        showToast(*take.writeFailure, true);
    }
}

std::optional<std::string> SorvikStudioViewModel::insertTake(const std::filesystem::path& take, double duration,
                                                             double start, const AudioTrack* track) {
    const double kept = std::max(duration, shortestKeptTake);
    const std::string name = take.stem().string();
    if (!fitsOnTimeline(start, kept)) {
        // The file stays in Recordings; nothing would place it later either.
        SorvikTakeSidecar::remove(take);
        logError("recording", "Mic take not placed, it would end past the timeline's limit: " + name);
        toast("Cannot place the mic take " + name + ": it would end past the timeline's limit; the file stays in "
              "Recordings.",
              "Mikrofon kaydı " + name + " yerleştirilemiyor: zaman çizelgesinin sınırını aşardı; dosya Recordings "
              "klasöründe duruyor.",
              true);
        return std::nullopt;
    }
    // A take with nowhere to go gets a track of its own rather than being lost.
    const ZarnUUID trackID = publishedTrackID(track);
    const auto& tracks = project.get().tracks;
    const std::string trackName =
        std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrack& each) { return each.id == trackID; })->name;
    const AudioClip clip(ZarnUUID::random(), name, take.string(), 0, kept, kept, start, 0, 0, 0, 1, 0);
    applyEdit("Record Mic Clip", SorvikTimelineEngine::insertClip(clip, trackID, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    // Once the saved project holds the take, nothing is left to place after a crash. A recovery
    // file is not what the next start opens: there the sidecar still places the take.
    if (!autosaveFailure.get() && !autosaveRecoveryFile_) SorvikTakeSidecar::remove(take);
    selectedTrackID.set(trackID);
    selectedClipID.set(clip.id);
    loadWaveform(clip.sourcePath);
    return trackName;
}

void SorvikStudioViewModel::placeLeftOverTakes() {
    std::set<std::string> placed;
    for (const AudioTrack& track : project.get().tracks)
        for (const AudioClip& clip : track.clips) placed.insert(clip.sourcePath);
    int recovered = 0;
    std::string lastName;
    for (const auto& [take, placement] : SorvikTakeSidecar::leftOver(store_.recordingsDirectory())) {
        if (placed.contains(take.string())) {
            // Already in the project (the crash came after the save): never placed twice.
            SorvikTakeSidecar::remove(take);
            continue;
        }
        double duration = 0;
        try {
            // A take cut off between two header updates states fewer frames than it holds; one
            // killed before its first frame holds none and goes below.
            if (WAVRecordingFile::repairHeader(take) != 0) duration = AudioDSPEngine::inspectAudioFile(take).duration;
        } catch (const std::exception& failure) {
            logError("recording", "Interrupted mic take " + take.filename().string() + " unreadable: " + failure.what());
            continue;
        }
        if (!(duration > shortestKeptRecording)) {
            logInfo("recording", "Interrupted mic take " + take.filename().string() + " held no audio; removed");
            std::error_code ignored;
            std::filesystem::remove(take, ignored);
            SorvikTakeSidecar::remove(take);
            continue;
        }
        const auto& tracks = project.get().tracks;
        const auto recorded = std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrack& track) {
            return placement.trackID && track.id == *placement.trackID;
        });
        const auto trackName = insertTake(take, duration, placement.timelineStart,
                                          recorded != tracks.end() ? &*recorded : trackForNewClip(std::nullopt));
        if (!trackName) continue;
        ++recovered;
        lastName = take.stem().string();
        logInfo("recording", "Interrupted mic take " + take.filename().string() + " (" +
                                 ZarnNumberFormat::fixed(duration, 2) + "s) placed on " + *trackName + " at " +
                                 SorvikTimeFormatter::timecode(placement.timelineStart));
    }
    if (recovered == 1) {
        toast("Placed the interrupted mic take " + lastName + " where it was recorded.",
              "Yarıda kalan mikrofon kaydı " + lastName + " kaydedildiği yere yerleştirildi.");
    } else if (recovered > 1) {
        const std::string count = std::to_string(recovered);
        toast("Placed " + count + " interrupted mic takes where they were recorded.",
              count + " yarıda kalan mikrofon kaydı kaydedildikleri yere yerleştirildi.");
    }
}
