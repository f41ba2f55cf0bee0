#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Audio/ManualAudioClock.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

namespace sorvik::test {

// Background work that runs only when the test says, on the test's thread.
class ManualWorkers final : public SorvikBackgroundWorkers {
public:
    void submit(Priority priority, Work work) override;
    // Runs queued work, user-initiated first, until none is left; answers how much ran.
    std::size_t runAll();
    // Runs the most recently queued piece only.
    bool runNewest();
    // Runs the earliest queued piece only.
    bool runOldest();
    std::size_t queuedCount() const { return queue_.size(); }
    std::size_t submittedCount(Priority priority) const;

private:
    struct Item {
        Priority priority;
        Work work;
    };
    std::deque<Item> queue_;
    std::size_t submittedUserInitiated_ = 0;
    std::size_t submittedUtility_ = 0;
};

class RecordingClipboard final : public SorvikClipboard {
public:
    void setPlainText(const std::string& text) override { contents = text; ++copies; }
    std::optional<std::string> contents;
    int copies = 0;
};

// Answers every panel with what the test put in; records what was asked.
class ScriptedFileDialogs final : public SorvikFileDialogs {
public:
    std::vector<std::filesystem::path> chooseAudioFiles(const std::string& title) override;
    std::optional<std::filesystem::path> chooseFolder(const std::string& prompt) override;
    std::optional<std::filesystem::path> chooseProjectFile() override;
    std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest& request) override;

    std::vector<std::filesystem::path> audioFiles;
    std::optional<std::filesystem::path> folder;
    std::optional<std::filesystem::path> projectFile;
    std::optional<std::filesystem::path> saveLocation;
    std::vector<std::string> prompts;
    std::optional<SaveRequest> lastSaveRequest;
};

// A view model on a manual executor (also the process's shared one), hand-run background
// work, a manual null audio device and a project store in a fresh folder.
struct StudioRig {
    // The device's output latency as a sound server has it (0: none).
    explicit StudioRig(double outputLatencySeconds = 0);
    // On the store and suite folders in `home` (another rig's, or a crashed process's).
    explicit StudioRig(std::filesystem::path home, double outputLatencySeconds = 0);
    ~StudioRig();

    std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();
    std::shared_ptr<ManualWorkers> workers = std::make_shared<ManualWorkers>();
    std::shared_ptr<ManualAudioClock> clock = std::make_shared<ManualAudioClock>();
    std::shared_ptr<NullAudioDevice> device;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    std::vector<std::vector<std::filesystem::path>> revealed;
    std::vector<AUv3EffectInfo> installedEffects;
    std::filesystem::path folder;
    std::unique_ptr<SorvikProjectStore> store;
    std::unique_ptr<ZarnSuiteTelemetryBus> telemetry;
    std::unique_ptr<ZarnSuiteCommandBus> commands;
    std::unique_ptr<SorvikStudioViewModel> model;

    // The studio's live tile file in the rig's suite folder.
    std::filesystem::path liveTileFile() const;
    std::optional<ZarnLiveActivityTile> liveTile() const;

    SorvikStudioEnvironment environment();
    SorvikStudioViewModel& start();
    // Runs background work and what it hands back until both are done (the clock stands still).
    void settle();
    // Moves the clock, then settles.
    void advance(std::chrono::nanoseconds duration);
    // Lets the transport run: per 1/60 s the device renders its frames and the timer ticks.
    // What the device plays is appended to `output` when given (interleaved stereo).
    void runTransport(double seconds, std::vector<float>* output = nullptr);

    // A 48 kHz stereo WAV: a 440 Hz tone at -12 dBFS with the given silent stretches.
    std::filesystem::path writeTone(const std::string& name, double seconds,
                                    std::vector<std::pair<double, double>> silences = {}, double rate = 48000);
    void writeAutosave(const SorvikProject& project);

    std::shared_ptr<ZarnMainExecutor> previousExecutor;
};

// A project of one track per given list of clips.
SorvikProject projectWithTracks(std::vector<std::vector<AudioClip>> tracks, double sampleRate = 48000);
AudioClip clipOver(const std::filesystem::path& source, double duration, double timelineStart, double sourceStart = 0);

} // namespace sorvik::test
