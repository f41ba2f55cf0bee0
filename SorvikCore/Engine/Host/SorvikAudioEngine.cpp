#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"

#include "Platform/Audio/AudioDeviceError.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Audio/PortAudioDevice.hpp"
#include "Platform/Audio/SteadyAudioClock.hpp"
#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Log/ZarnSystemLog.hpp"
#include "SorvikCore/Engine/Live/LiveDecoderPool.hpp"
#include "SorvikCore/Engine/Live/LiveGraphRenderer.hpp"
#include "SorvikCore/Engine/Live/LiveSourceCatalog.hpp"
#include "SorvikCore/Engine/Live/LivePlayback.hpp"
#include "SorvikCore/Engine/Recording/LiveRecordingWriter.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

namespace {

std::shared_ptr<AudioDevice> openDefaultDevice() {
    std::shared_ptr<AudioDevice> device = PortAudioDevice::openDefault();
    ZarnSystemLog("com.tindralux.sorvik", "audio").log(ZarnSystemLogType::info, "Audio output: " + device->name());
    return device;
}

// Runs on the opener's own thread, which nobody joins: it may never return.
std::shared_ptr<AudioDevice> openOrFallBack(const SorvikAudioEngine::DeviceOpener& opener) {
    try {
        return opener();
    } catch (const std::exception& error) {
        ZarnSystemLog("com.tindralux.sorvik", "audio")
            .log(ZarnSystemLogType::error,
                 std::string("No audio output device (") + error.what() + "); playing on the null device");
        return NullAudioDevice::realTime({});
    }
}

} // namespace

// Finding the sound server and probing every host API takes a good part of a tenth of a
// second: it happens now, beside the launch, so the first play or take does not wait for it.
SorvikAudioEngine::SorvikAudioEngine() : SorvikAudioEngine(DeviceOpener(&openDefaultDevice)) {}

SorvikAudioEngine::SorvikAudioEngine(std::shared_ptr<AudioDevice> device)
    : SorvikAudioEngine(std::move(device), {}, {}) {}

SorvikAudioEngine::SorvikAudioEngine(DeviceOpener opener, std::chrono::milliseconds deviceWait)
    : SorvikAudioEngine(nullptr, std::move(opener), deviceWait) {}

SorvikAudioEngine::SorvikAudioEngine(std::shared_ptr<AudioDevice> device, DeviceOpener opener,
                                     std::chrono::milliseconds deviceWait)
    : device_(std::move(device)), sourceCatalog_(std::make_unique<LiveSourceCatalog>()),
      // Every device here runs on the steady clock but the manual one, which is handed in.
      decoderPool_(std::make_unique<LiveDecoderPool>(clock(), LiveDecoderPool::defaultThreadCount)),
      meterBox_(std::make_unique<AudioMeterBox>()) {
    configureMasterEQDefaults();
    if (opener) {
        // Not std::async: its future would wait for the thread when it goes, and so would quitting.
        std::promise<std::shared_ptr<AudioDevice>> opened;
        openingDevice_ = opened.get_future();
        deviceDeadline_ = std::chrono::steady_clock::now() + deviceWait;
        std::thread([opener = std::move(opener), opened = std::move(opened)]() mutable {
            opened.set_value(openOrFallBack(opener));
        }).detach();
    }
}

SorvikAudioEngine::~SorvikAudioEngine() {
    // A device still opening gets the rest of its time; one that never answers is left to its
    // thread, which drops it should it ever be done.
    if (!device_ && openingDevice_.valid() && openingDevice_.wait_until(deviceDeadline_) == std::future_status::ready) {
        device_ = openingDevice_.get();
    }
    // The callback refers to the renderer: the stream stops before either goes.
    outputCloseTimer_.cancel();
    if (device_) {
        device_->stopInput();
        device_->stopOutput();
    }
    renderer_.reset();
    stopAllPlayers();
    // Ends the decoder threads, a start being prepared included.
    decoderPool_.reset();
}

void SorvikAudioEngine::configureMasterEQDefaults() {
    eqSettings_ = LiveEQSettings::defaults();
}

void SorvikAudioEngine::ensureDevice() {
    if (device_) {
        return;
    }
    // A sound library that never answers (a FIFO as ALSA's or the sound server's client
    // configuration) would hold the main thread for good: it is waited for only so long.
    if (!openingDevice_.valid() || openingDevice_.wait_until(deviceDeadline_) != std::future_status::ready) {
        throw SorvikAudioEngineError::deviceNotAnswering();
    }
    device_ = openingDevice_.get();
}

double SorvikAudioEngine::graphSampleRate() const {
    const double rate = device_ ? device_->outputFormat().sampleRate : 0.0;
    return rate < 8000 ? 48000.0 : rate;
}

const AudioClock& SorvikAudioEngine::clock() const noexcept {
    return device_ ? device_->clock() : static_cast<const AudioClock&>(SteadyAudioClock::shared());
}

void SorvikAudioEngine::ensureMasterGraph() {
    if (isGraphConfigured_) {
        return;
    }
    ensureDevice();
    renderer_ = std::make_unique<LiveGraphRenderer>(graphSampleRate(), *meterBox_);
    isGraphConfigured_ = true;
    installMeterTapIfNeeded();
    publishGraph();
}

void SorvikAudioEngine::installMeterTapIfNeeded() {
    // The main mix always runs in the graph format (two channels, at least 8000 Hz).
    isMeterTapInstalled_ = true;
}

void SorvikAudioEngine::syncTrackChains(const SorvikProject& project) {
    std::set<ZarnUUID> ids;
    for (const AudioTrack& track : project.tracks) {
        ids.insert(track.id);
    }
    std::erase_if(trackChains_, [&](const auto& entry) { return !ids.contains(entry.first); });
    for (const AudioTrack& track : project.tracks) {
        if (trackChains_.contains(track.id)) {
            continue;
        }
        // The lowest free input of the sub-master.
        std::size_t slot = 0;
        std::set<std::size_t> used;
        for (const auto& [id, chain] : trackChains_) {
            used.insert(chain.slot);
        }
        while (used.contains(slot)) {
            ++slot;
        }
        trackChains_.emplace(track.id, TrackChain{slot, {}});
    }
}

void SorvikAudioEngine::updateMastering(const MasteringChainSettings& settings) {
    eqSettings_.apply(settings);
    // The ceiling is not applied live: the limiter keeps its own.
    isLimiterBypassed_ = !settings.limiterEnabled;
    publishGraph();
}

void SorvikAudioEngine::updateTrackMix(const SorvikProject& project) {
    std::set<ZarnUUID> audible;
    for (const AudioTrack& track : SorvikTimelineEngine::audibleTracks(project)) {
        audible.insert(track.id);
    }
    for (const AudioTrack& track : project.tracks) {
        const auto chain = trackChains_.find(track.id);
        if (chain == trackChains_.end()) {
            continue;
        }
        // A volume or pan that is not a number (a damaged file) silences the track, never the mix.
        const bool isFinite = std::isfinite(track.volume) && std::isfinite(track.pan);
        const bool isAudible = audible.contains(track.id) && isFinite;
        chain->second.mix = {isAudible ? static_cast<float>(track.volume) : 0.0f,
                             isFinite ? static_cast<float>(track.pan) : 0.0f};
    }
    publishGraph();
    // After an edit: sources new to the project are known by the next play.
    prepareSources(project);
}

std::optional<SorvikAudioEngine::TrackMix> SorvikAudioEngine::trackMix(const ZarnUUID& trackID) const {
    const auto chain = trackChains_.find(trackID);
    if (chain == trackChains_.end()) {
        return std::nullopt;
    }
    return chain->second.mix;
}

void SorvikAudioEngine::publishGraph() {
    if (!renderer_) {
        return;
    }
    auto snapshot = std::make_unique<LiveGraphSnapshot>();
    snapshot->equalizer = LiveEQDesign::design(eqSettings_, renderer_->sampleRate());
    snapshot->isLimiterBypassed = isLimiterBypassed_;
    for (const auto& [id, chain] : trackChains_) {
        if (snapshot->trackGains.size() <= chain.slot) {
            snapshot->trackGains.resize(chain.slot + 1, {0, 0});
        }
        // Balance: a pan towards one side turns the other side down.
        const float pan = std::clamp(chain.mix.pan, -1.0f, 1.0f);
        snapshot->trackGains[chain.slot] = {chain.mix.volume * (pan > 0 ? 1.0f - pan : 1.0f),
                                            chain.mix.volume * (pan < 0 ? 1.0f + pan : 1.0f)};
    }
    snapshot->outgoing = outgoing_;
    snapshot->playback = playback_;
    snapshot->next = nextPass_;
    snapshot->effect = activeEffect_;
    snapshot->isMeterTapInstalled = isMeterTapInstalled_;
    renderer_->publish(std::move(snapshot));
}

void SorvikAudioEngine::stopAllPlayers() {
    previousPass_.reset();
    if (playback_ || outgoing_ || nextPass_) {
        playback_.reset();
        outgoing_.reset();
        nextPass_.reset();
        publishGraph();
    }
}

void SorvikAudioEngine::scheduleOutputClose() {
    outputCloseTimer_.cancel();
    if (!device_ || !device_->isOutputRunning()) {
        return;
    }
    const auto delay = std::chrono::duration_cast<ZarnMainExecutor::Duration>(std::chrono::duration<double>(idleOutputSeconds));
    outputCloseTimer_ = ZarnMainExecutor::shared()->postAfter(delay, [engine = std::weak_ptr(alive_)] {
        const auto self = engine.lock();
        if (self && !(*self)->isPlaying_) {
            (*self)->device_->stopOutput();
        }
    });
}

void SorvikAudioEngine::releaseRetiredGraphs() const {
    if (renderer_) {
        renderer_->collectRetired();
    }
}

AudioMeterSnapshot SorvikAudioEngine::currentMeters() const {
    releaseRetiredGraphs();
    return meterBox_->snapshot();
}

void SorvikAudioEngine::tearDown() {
    stopAllPlayers();
    isPlaying_ = false;
    meterBox_->resetPlaybackMeters();
    // A running take ends here; its result is dropped.
    stopMicrophoneRecording();
    if (isMeterTapInstalled_) {
        isMeterTapInstalled_ = false;
        publishGraph();
    }
    outputCloseTimer_.cancel();
    if (device_) {
        device_->stopOutput();
    }
}
