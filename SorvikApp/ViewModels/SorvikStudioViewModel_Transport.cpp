// The transport (play, pause, stop, seek, the 1/60 s tick) and microphone takes.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikCore/Engine/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"

namespace {

constexpr double shortestPlayableTimeline = 0.02;
constexpr double restartMargin = 0.03;
constexpr double shortestKeptTake = 0.05;

double seconds(ZarnMainExecutor::Duration duration) { return std::chrono::duration<double>(duration).count(); }

// The store's take names, remembering the one the engine took.
class NamingDestination final : public SorvikRecordingDestination {
public:
    explicit NamingDestination(const SorvikProjectStore& store) : store_(store) {}
    std::filesystem::path nextRecordingURL(double sampleRate) override {
        lastURL = store_.nextRecordingURL(sampleRate);
        return lastURL;
    }
    std::filesystem::path lastURL;

private:
    const SorvikProjectStore& store_;
};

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

void SorvikStudioViewModel::startTransportTimerIfNeeded() {
    if (transportTimer_) return;
    transportTimer_ = executor_->scheduleRepeating(transportTickInterval, [weak = std::weak_ptr(alive_)] {
        if (const auto self = weak.lock()) (*self)->tickTransport();
    });
}

void SorvikStudioViewModel::stopTransportTimerIfIdle() {
    if (isPlaying.get() || isRecording.get()) return;
    transportTimer_.cancel();
    transportTimer_ = {};
}

void SorvikStudioViewModel::tickTransport() {
    meters.assign(audioEngine_->currentMeters());
    if (isRecording.get() && recordingStartTime_) recordingElapsed.assign(seconds(executor_->now() - *recordingStartTime_));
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
    if (isRecording.get() || recordingStartPending_) return;
    recordingStartPending_ = true;
    const double start = playheadTime.get();
    postToMain([start](SorvikStudioViewModel& model) {
        model.recordingStartPending_ = false;
        if (model.isTerminated_) return;
        NamingDestination destination(model.store_);
        try {
            // The store names the take and never reuses a name ("_2", "_3").
            model.audioEngine_->startMicrophoneRecording(destination);
        } catch (const std::exception& failure) {
            model.logError("recording", std::string("Mic recording failed: ") + failure.what());
            model.showToast(failure.what(), true);
            return;
        }
        model.isRecording.assign(true);
        model.recordingStartTime_ = model.executor_->now();
        model.recordingStartPosition_ = start;
        model.recordingElapsed.assign(0.0);
        model.startTransportTimerIfNeeded();
        model.publishLiveActivityTile(true);
        model.logInfo("recording", "Live mic recording started -> " + destination.lastURL.filename().string());
        const std::string timecode = SorvikTimeFormatter::timecode(start);
        model.toast("Recording microphone at " + timecode, "Mikrofon kaydı başladı (" + timecode + ")");
    });
}

void SorvikStudioViewModel::stopRecording() {
    if (!isRecording.get()) return;
    const auto take = audioEngine_->stopMicrophoneRecording();
    isRecording.assign(false);
    recordingStartTime_.reset();
    recordingElapsed.assign(0.0);
    stopTransportTimerIfIdle();
    if (!take) {
        toast("Recording stopped (too short to keep).", "Kayıt durduruldu (çok kısa).", true);
    } else {
        placeTake(*take);
    }
    publishLiveActivityTile(true);
}

void SorvikStudioViewModel::placeTake(const SorvikRecordingTake& take) {
    const double duration = take.duration;
    // A take with nowhere to go gets a track of its own rather than being lost.
    if (project.get().tracks.empty()) setProject(SorvikTimelineEngine::addTrack(project.get()).project);
    const auto& tracks = project.get().tracks;
    const auto armed = std::find_if(tracks.begin(), tracks.end(), [](const AudioTrack& track) { return track.isArmedForRecord; });
    const AudioTrack& track = armed != tracks.end() ? *armed : tracks.front();
    const ZarnUUID trackID = track.id;
    const std::string trackName = track.name;
    const double kept = std::max(duration, shortestKeptTake);
    // Where recording started: the playhead may have moved while the take ran.
    const AudioClip clip(ZarnUUID::random(), take.url.stem().string(), take.url.string(), 0, kept, kept,
                         recordingStartPosition_, 0, 0, 0, 1, 0);
    applyEdit("Record Mic Clip", SorvikTimelineEngine::insertClip(clip, trackID, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    selectedTrackID.set(trackID);
    selectedClipID.set(clip.id);
    playheadTime.assign(clip.timelineStart + clip.duration);
    loadWaveform(clip.sourcePath);
    logInfo("recording", "Recorded clip inserted (" + ZarnNumberFormat::fixed(duration, 2) + "s)");
    const std::string secondsText = ZarnNumberFormat::fixed(duration, 1) + "s";
    if (take.writeFailure) {
        logError("recording", "Mic take incomplete: " + *take.writeFailure);
        showToast(*take.writeFailure, true);
    } else {
        toast("Saved mic take (" + secondsText + ") to " + trackName,
              "Mikrofon kaydı (" + secondsText + ") " + trackName + " kanalına eklendi");
    }
}
