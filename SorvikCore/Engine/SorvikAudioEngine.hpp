#pragma once

#include "Platform/Audio/AudioDevice.hpp"
#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Engine/AudioMeterBox.hpp"
#include "SorvikCore/Engine/LiveParametricEQ.hpp"
#include "SorvikCore/Engine/SorvikAudioEngineError.hpp"
#include "SorvikCore/Models/AUv3EffectInfo.hpp"
#include "SorvikCore/Models/AudioMeterSnapshot.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct MasteringChainSettings;
struct SorvikProject;
struct LivePlayback;
class LiveEffectProcessor;
class LiveGraphRenderer;

// The studio's real-time engine: plays the project through per-track chains, the sub-master,
// the live equaliser and limiter, one hosted effect and the main mix to the output device, and
// meters the main mix. One instance lives on the main thread; the device's audio thread sees
// only the prepared graph it is handed and the meter box.
class SorvikAudioEngine {
public:
    // Opens the default PortAudio device at the first play; without one, a real-time null device.
    SorvikAudioEngine();
    // Plays through the given device (the null device in tests).
    explicit SorvikAudioEngine(std::shared_ptr<AudioDevice> device);
    ~SorvikAudioEngine();
    SorvikAudioEngine(const SorvikAudioEngine&) = delete;
    SorvikAudioEngine& operator=(const SorvikAudioEngine&) = delete;

    void updateMastering(const MasteringChainSettings& settings);
    void updateTrackMix(const SorvikProject& project);
    void tearDown();

    // Throws SorvikAudioEngineError::engineStartFailed when the output does not start.
    void play(const SorvikProject& project, double from);
    void stopPlayback();
    double currentPlaybackTime() const;
    bool hasReachedPlaybackEnd() const;
    AudioMeterSnapshot currentMeters() const;

    bool isPlaying() const noexcept { return isPlaying_; }
    bool isRecording() const noexcept { return isRecording_; }
    const std::optional<AUv3EffectInfo>& activeAUv3Info() const noexcept { return activeAUv3Info_; }

    // What the graph holds, for the inspector and tests.
    struct TrackMix {
        float volume = 1.0f;
        float pan = 0.0f;
    };
    const LiveEQSettings& masterEQSettings() const noexcept { return eqSettings_; }
    bool isLimiterBypassed() const noexcept { return isLimiterBypassed_; }
    std::optional<TrackMix> trackMix(const ZarnUUID& trackID) const;
    // The graph's rate: the output device's, or 48000 Hz when it reports less than 8000 Hz.
    double graphSampleRate() const;
    // Blocks until every scheduled segment's decoder has filled its buffer or finished, or the
    // timeout passes; true when all are ready. For deterministic rendering on the null device.
    bool waitForBufferedAudio(std::chrono::milliseconds timeout) const;

    static constexpr double startLeadSeconds = 0.035;
    static constexpr double endMarginSeconds = 0.04;

private:
    struct TrackChain {
        std::size_t slot = 0;
        TrackMix mix;
    };

    void configureMasterEQDefaults();
    void ensureDevice();
    void ensureMasterGraph();
    void installMeterTapIfNeeded();
    void syncTrackChains(const SorvikProject& project);
    void stopAllPlayers();
    void publishGraph();
    const AudioClock& clock() const noexcept;
    static std::uint64_t secondsToHostTicks(double seconds) noexcept;

    std::shared_ptr<AudioDevice> device_;
    std::unique_ptr<AudioMeterBox> meterBox_;
    std::unique_ptr<LiveGraphRenderer> renderer_;
    LiveEQSettings eqSettings_;
    bool isLimiterBypassed_ = false;
    std::map<ZarnUUID, TrackChain> trackChains_;
    std::shared_ptr<LivePlayback> playback_;
    std::shared_ptr<LiveEffectProcessor> activeEffect_;
    bool isGraphConfigured_ = false;
    bool isMeterTapInstalled_ = false;
    double playbackStartMediaTime_ = 0;
    double playbackAnchorTimeline_ = 0;
    double scheduledEndTimeline_ = 0;
    bool isPlaying_ = false;
    bool isRecording_ = false;
    std::optional<AUv3EffectInfo> activeAUv3Info_;
};
