// The studio's presence in the suite: its live activity tile and the commands it takes.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <unistd.h>

#include <algorithm>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/System/ZarnLiveActivityTile.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

namespace {

// Connects the studio with the rest of the suite in both directions. Outward, the recording,
// playback and meter state kept by the transport becomes a live tile on the telemetry bus, or
// clears it when idle. Inward, one subscription passes commands to a handler that logs each and
// acts on a single kind.
constexpr double audibleMomentaryLoudness = -69;

} // namespace

// Recording wins when both it and playback run. The transport forces a publish when its state
// changes and leaves its ticks unforced, so changes show at once and the steady refresh keeps to
// the interval.
void SorvikStudioViewModel::publishLiveActivityTile(bool force) {
    const TimePoint now = executor_->now();
    // Clears count as well as writes, so a tick never rewrites the folder more than every 1.5 s.
    if (!force && lastLiveTilePublish_ && now - *lastLiveTilePublish_ < liveTileInterval) return;
    lastLiveTilePublish_ = now;
    const auto date = std::chrono::system_clock::now();
    const auto pid = static_cast<std::int32_t>(::getpid());
    if (isRecording.get()) {
        telemetryBus_->publishLiveTile(
            ZarnLiveActivityTile(ZarnSuiteApp::sorvik, date, pid, "Recording Microphone", "Mikrofon Kaydediliyor",
                                 SorvikTimeFormatter::chapterTimestamp(recordingElapsed.get()),
                                 ZarnNumberFormat::cFormat("IN %.0f dB", meters.get().inputPeakDB), std::nullopt,
                                 "mic.fill", ZarnLiveActivityTile::Tone::danger, 95),
            true);
    } else if (isPlaying.get()) {
        const double momentary = meters.get().momentaryLUFS;
        // During a quiet passage, say at -70, the tile falls back to the last integrated loudness;
        // at -20.3 it shows "-20.3 LUFS".
        const std::string loudness = momentary > audibleMomentaryLoudness
                                         ? ZarnNumberFormat::cFormat("%.1f LUFS", momentary)
                                         : masterLoudness.get().formattedIntegrated();
        const double total = project.get().totalDuration();
        // An empty timeline would divide by zero. The playhead may stand past the end, as seek
        // allows, so 12 s in a 10 s project gives 1.0 rather than 1.2.
        const double progress = total > 0 ? std::min(playheadTime.get() / total, 1.0) : 0.0;
        const std::string& name = project.get().name;
        telemetryBus_->publishLiveTile(
            ZarnLiveActivityTile(ZarnSuiteApp::sorvik, date, pid, name, name, loudness,
                                 SorvikTimeFormatter::chapterTimestamp(playheadTime.get()), progress, "waveform.path",
                                 ZarnLiveActivityTile::Tone::active, 75),
            true);
    } else {
        clearLiveTile();
    }
}

void SorvikStudioViewModel::clearLiveTile() { telemetryBus_->clearLiveTile(ZarnSuiteApp::sorvik); }

// The kept subscription also marks that listening has begun, so a second call does nothing, nor
// does one after termination.
void SorvikStudioViewModel::startListeningForSuiteCommands() {
    if (suiteListening_ || isTerminated_) return;
    suiteListening_ = commandBus_->startListening(
        ZarnSuiteApp::sorvik, [weak = std::weak_ptr(alive_)](const ZarnSuiteCommandEnvelope& envelope) {
            if (const auto self = weak.lock()) (*self)->handleSuiteCommand(envelope);
        });
}

void SorvikStudioViewModel::handleSuiteCommand(const ZarnSuiteCommandEnvelope& envelope) {
    logInfo("suite", "Received suite command " + std::string(envelope.kind.rawValue()) + " from " +
                         std::string(envelope.sourceApp.rawValue()));
    // Tested after the log line, so commands of other kinds still leave a trace.
    if (envelope.kind != ZarnSuiteCommandKind::sorvikOpenAudioFile) return;
    if (onOpenStudioRequested) onOpenStudioRequested();
    // The studio has been asked to open by now, so a command without a path still brings it up and
    // only the import is skipped.
    if (!envelope.payload || envelope.payload->empty()) return;
    // The payload as it came, NULs included: the import is the one check every path from outside
    // passes, and it says why it refuses one.
    importAudioFile(std::filesystem::path(*envelope.payload));
}
