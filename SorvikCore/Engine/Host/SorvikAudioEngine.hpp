#pragma once

#include "Platform/Audio/AudioDevice.hpp"
#include "Platform/Executor/ZarnTimerHandle.hpp"
#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Engine/Live/AudioMeterBox.hpp"
#include "SorvikCore/Engine/Live/LiveParametricEQ.hpp"
#include "SorvikCore/Engine/Live/LiveSourceCatalog.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngineError.hpp"
#include "SorvikCore/Engine/Recording/SorvikRecordingDestination.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Models/AUv3EffectInfo.hpp"
#include "SorvikCore/Models/AudioMeterSnapshot.hpp"

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

struct MasteringChainSettings;
struct SorvikProject;
struct LivePlayback;
class LiveEffectProcessor;
class LiveDecoderPool;
class LiveGraphRenderer;
class LiveRecordingWriter;
class RecordingByteSink;
class SorvikProjectStore;

// A finished microphone take. `writeFailure` holds the first write error of the take: the file
// then holds what was written before it, and `duration` counts only those frames;
// `writeFailureCode` is the system's error of that write (none when frames were lost otherwise).
// `placementFailure` says why the sidecar beside it does not hold its newest placement.
struct SorvikRecordingTake {
    std::filesystem::path url;
    double duration = 0;
    std::optional<std::string> writeFailure;
    std::error_code writeFailureCode;
    std::optional<std::string> placementFailure;
};

// The studio's real-time engine: plays the project through per-track chains, the sub-master,
// the live equaliser and limiter, one hosted effect and the main mix to the output device, and
// meters the main mix. One instance lives on the main thread; the device's audio thread sees
// only the prepared graph it is handed and the meter box.
class SorvikAudioEngine {
public:
    // Opens the default PortAudio device in the background; without one, a real-time null device.
    SorvikAudioEngine();
    // Plays through the given device (the null device in tests).
    explicit SorvikAudioEngine(std::shared_ptr<AudioDevice> device);
    // Opens its device with `opener` on a thread of its own (a real-time null device should it
    // throw). Play, takes and effects wait for it until `deviceWait` after the engine was made;
    // past that they throw deviceNotAnswering until it has opened. A library stuck in a read
    // (a FIFO where it reads its configuration) cannot be stopped: the thread is left to itself.
    using DeviceOpener = std::function<std::shared_ptr<AudioDevice>()>;
    explicit SorvikAudioEngine(DeviceOpener opener, std::chrono::milliseconds deviceWait = deviceWaitLimit);
    ~SorvikAudioEngine();
    SorvikAudioEngine(const SorvikAudioEngine&) = delete;
    SorvikAudioEngine& operator=(const SorvikAudioEngine&) = delete;

    void updateMastering(const MasteringChainSettings& settings);
    void updateTrackMix(const SorvikProject& project);
    void tearDown();

    // Throws SorvikAudioEngineError::engineStartFailed when the output does not start. Called
    // while playing (a seek, a restart), what is heard goes on until the new position's audio
    // is ready, so the output never falls silent in between.
    void play(const SorvikProject& project, double from);
    // Stops playback; the output stays open for idleOutputSeconds (a quick resume starts at
    // once), then closes, so an idle studio keeps no audio callback running.
    void stopPlayback();
    double currentPlaybackTime() const;
    bool hasReachedPlaybackEnd() const;
    // Called on every transport tick while playing. With `loops`, the project plays again from
    // 0 the frame the running pass ends: the next pass is scheduled once the end is within
    // loopPreparationSeconds, and the transport position follows into it once it is heard (so
    // the end is not reported then). Without it, a prepared pass is dropped. It also lets go
    // of playbacks that are no longer heard.
    void updateLoop(const SorvikProject& project, bool loops);
    AudioMeterSnapshot currentMeters() const;
    // Frees the graphs the audio thread has let go of since the last look (a stopped playback's
    // segments, whose decoders then retire), as reading the meters does.
    void releaseRetiredGraphs() const;

    // Linux grants every process the microphone; a denial cannot happen here.
    static bool requestMicrophonePermission();
    // Starts a take in a new file: the URL's file must not exist yet (an earlier take is never
    // replaced). Throws SorvikAudioEngineError (already recording, no input, start failure) or
    // the file system's error.
    void startMicrophoneRecording(const std::filesystem::path& url);
    // The same with a fresh name from the destination, asked again should the name be taken.
    // With a placement, its sidecar is written beside the take (at the input's rate) on the
    // writer's thread before the first frame reaches the disk; it stays until the caller removes
    // it, so a take cut short by a crash can still be placed. A start that fails leaves neither
    // file behind. The take holds every frame the input delivers, from its first.
    void startMicrophoneRecording(SorvikRecordingDestination& destination,
                                  std::optional<SorvikTakeSidecar> placement = std::nullopt);
    // Whether the running take's input has delivered frames yet (an input may deliver its first
    // a second or more after it starts, when a sound server holds them back).
    bool isCapturing() const;
    // While playing: the transport position heard when the take's first frame was captured.
    std::optional<double> playbackTimeAtTakeStart() const;
    // Whether a write of the running take has failed (a full disk): nothing more reaches its file.
    bool hasTakeFailed() const;
    // Why the running take's sidecar could not be written, while its newest write stands failed:
    // a crash would then lose where the take belongs.
    std::optional<std::string> takePlacementFailure() const;
    // Rewrites the running take's sidecar, if any, to place it at `timelineStart`, on the
    // writer's thread; a failure comes back with the take.
    void placeRunningTake(double timelineStart);
    // The same in the store's Recordings folder, under the store's next take name.
    void startMicrophoneRecording(const SorvikProjectStore& store);
    // Ends the take: its file and duration when it lasted more than 0.02 s, and always when a
    // write failed (so the failure is seen); nothing when no take runs. A take that holds no
    // audio at all is removed with its sidecar, as is the sidecar of a take too short to keep.
    std::optional<SorvikRecordingTake> stopMicrophoneRecording();
    // Where takes are written; tests hand in sinks that fail on purpose.
    using RecordingSinkFactory = std::function<std::unique_ptr<RecordingByteSink>(const std::filesystem::path&)>;
    void setRecordingSinkFactory(RecordingSinkFactory factory);

    // Replaces the hosted effect with `info`'s, or removes it when given nothing; ends a running
    // playback. The effect is instantiated on a worker thread and inserted between the limiter
    // and the main mix on the main executor, which then calls `completion` with the failure, if
    // any (the chain then runs without an effect). One instantiation runs at a time: a selection
    // made meanwhile returns at once and waits its turn, only the newest waiting one is kept,
    // and a superseded load neither inserts its effect nor calls its completion.
    using EffectLoadCompletion = std::function<void(std::exception_ptr failure)>;
    void loadMasterAUv3Effect(const std::optional<AUv3EffectInfo>& info, EffectLoadCompletion completion = {});
    // Makes the hosted effect on the loader thread; tests hand in slow or failing ones.
    using EffectFactory = std::function<std::shared_ptr<LiveEffectProcessor>(
        const AUv3EffectInfo& info, double sampleRate, std::size_t maximumBlockFrames)>;
    void setEffectFactory(EffectFactory factory);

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
    // Starts learning the rate and length of the project's sources that are not known yet, each
    // file once, on the decoder threads; returns at once. Playing needs them to place segments
    // and the end; a source still unknown at play is scheduled by its clip's times and its
    // facts fill in as the file opens.
    void prepareSources(const SorvikProject& project);
    // For tests and benchmarks: decoder jobs held (segments not yet played out, probes) and
    // decoder threads started.
    std::size_t liveDecoderCount() const;
    std::size_t decoderThreadCount() const;

    static constexpr double startLeadSeconds = 0.035;
    static constexpr double endMarginSeconds = 0.04;
    static constexpr double loopPreparationSeconds = 2.0;
    static constexpr double idleOutputSeconds = 5.0;
    // Opening takes 50 to 80 ms, a good part of a second on a loaded machine.
    static constexpr std::chrono::milliseconds deviceWaitLimit{4000};

private:
    struct TrackChain {
        std::size_t slot = 0;
        TrackMix mix;
    };

    SorvikAudioEngine(std::shared_ptr<AudioDevice> device, DeviceOpener opener, std::chrono::milliseconds deviceWait);
    void configureMasterEQDefaults();
    // Throws SorvikAudioEngineError::deviceNotAnswering when the device has not opened in time.
    void ensureDevice();
    void ensureMasterGraph();
    void installMeterTapIfNeeded();
    void syncTrackChains(const SorvikProject& project);
    void stopAllPlayers();
    // Schedules every clip from `from` against `hostStart`; none when nothing is left to play.
    std::shared_ptr<LivePlayback> schedulePlayback(const SorvikProject& project, double from, std::uint64_t hostStart);
    void settlePlaybacks();
    // Once the sources that were unknown at scheduling are known, the end of a playback counts
    // only the clips that play.
    void resolvePlaybackEnd(LivePlayback& playback);
    // The source's facts when known for the file as it is now (an entry without facts when it
    // cannot be played); otherwise nothing, and a probe of it is started.
    std::optional<LiveSourceCatalog::Entry> knownSource(const std::string& path);
    // The playback heard at `hostTime` (device clock, not long past) and its position then.
    const LivePlayback* heardPlayback(std::uint64_t hostTime) const;
    double positionOf(const LivePlayback& playback, std::uint64_t hostTime) const;
    void scheduleOutputClose();
    void publishGraph();
    void startRecording(const std::function<std::filesystem::path()>& nextURL, bool retryWhenTaken,
                        const std::optional<SorvikTakeSidecar>& placement);
    struct EffectLoad {
        AUv3EffectInfo info;
        EffectLoadCompletion completion;
        std::uint64_t generation = 0;
    };
    void startEffectLoad(EffectLoad load);
    void finishEffectLoad(EffectLoad load, std::shared_ptr<LiveEffectProcessor> effect, std::exception_ptr failure);
    const AudioClock& clock() const noexcept;
    static std::uint64_t secondsToHostTicks(double seconds) noexcept;

    std::shared_ptr<AudioDevice> device_;
    // The device while it opens beside the launch, and how long it is waited for.
    std::future<std::shared_ptr<AudioDevice>> openingDevice_;
    std::chrono::steady_clock::time_point deviceDeadline_;
    // Before everything that holds segments: the pool outlives them.
    std::unique_ptr<LiveSourceCatalog> sourceCatalog_;
    std::unique_ptr<LiveDecoderPool> decoderPool_;
    std::unique_ptr<AudioMeterBox> meterBox_;
    std::unique_ptr<LiveGraphRenderer> renderer_;
    LiveEQSettings eqSettings_;
    bool isLimiterBypassed_ = false;
    std::map<ZarnUUID, TrackChain> trackChains_;
    std::shared_ptr<LivePlayback> playback_;
    // Plays on until playback_ has started (a seek or a restart).
    std::shared_ptr<LivePlayback> outgoing_;
    // The next pass of a loop, starting where playback_ ends.
    std::shared_ptr<LivePlayback> nextPass_;
    // The pass a loop's new playback_ followed, heard until playback_ is.
    std::shared_ptr<LivePlayback> previousPass_;
    ZarnTimerHandle outputCloseTimer_;
    std::shared_ptr<LiveEffectProcessor> activeEffect_;
    bool isGraphConfigured_ = false;
    bool isMeterTapInstalled_ = false;
    double playbackAnchorTimeline_ = 0;
    double scheduledEndTimeline_ = 0;
    bool isPlaying_ = false;
    bool isRecording_ = false;
    std::unique_ptr<LiveRecordingWriter> recordingWriter_;
    std::optional<std::filesystem::path> activeRecordingURL_;
    std::optional<SorvikTakeSidecar> activePlacement_;
    RecordingSinkFactory recordingSinkFactory_;
    std::optional<AUv3EffectInfo> activeAUv3Info_;
    std::uint64_t effectLoadGeneration_ = 0;
    EffectFactory effectFactory_;
    bool isEffectLoading_ = false;
    // The newest selection made while a load runs, started when that load ends.
    std::optional<EffectLoad> queuedEffectLoad_;
    std::jthread effectLoader_;
    // Lets work posted to the main executor see whether the engine still exists.
    std::shared_ptr<SorvikAudioEngine*> alive_ = std::make_shared<SorvikAudioEngine*>(this);
};
