/*
 * Lets tests drive a studio view model by hand: background work waits in a queue, the executor's
 * clock moves on request, and the audio device renders and captures the frames it is told to. The
 * rig sets up its folders and shared executor first, then start() builds the model from
 * environment(), and settle(), advance() and runTransport() carry it forward. A project the model
 * should open has to be written with writeAutosave() before start(). The free functions at the end
 * build the projects and clips for that.
 */
#include "StudioTestRig.hpp"

#include <cmath>
#include <numbers>

#include "Support/TestSupport.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"

namespace sorvik::test {

// The counters grow with every submission and are not lowered when work runs, so submittedCount()
// answers for the queue's whole life.
void ManualWorkers::submit(Priority priority, Work work) {
    (priority == Priority::userInitiated ? submittedUserInitiated_ : submittedUtility_)++;
    queue_.push_back({priority, std::move(work)});
}

std::size_t ManualWorkers::runAll() {
    std::size_t ran = 0;
    while (!queue_.empty()) {
        // Searched afresh on every turn, because the piece just run may have queued more. Without
        // user-initiated work the oldest piece goes next.
        auto next = std::find_if(queue_.begin(), queue_.end(),
                                 [](const Item& item) { return item.priority == Priority::userInitiated; });
        if (next == queue_.end()) next = queue_.begin();
        // Taken out of the queue before it is called: work may submit again, and a push into the
        // deque would invalidate the iterator.
        Work work = std::move(next->work);
        queue_.erase(next);
        work();
        ++ran;
    }
    return ran;
}

bool ManualWorkers::runNewest() {
    if (queue_.empty()) return false;
    Work work = std::move(queue_.back().work);
    queue_.pop_back();
    work();
    return true;
}

bool ManualWorkers::runOldest() {
    if (queue_.empty()) return false;
    Work work = std::move(queue_.front().work);
    queue_.pop_front();
    work();
    return true;
}

std::size_t ManualWorkers::submittedCount(Priority priority) const {
    return priority == Priority::userInitiated ? submittedUserInitiated_ : submittedUtility_;
}

std::vector<std::filesystem::path> ScriptedFileDialogs::chooseAudioFiles(const std::string& title) {
    prompts.push_back(title);
    return audioFiles;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::chooseFolder(const std::string& prompt) {
    prompts.push_back(prompt);
    return folder;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::chooseProjectFile() {
    prompts.emplace_back("project");
    return projectFile;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::chooseSaveLocation(const SaveRequest& request) {
    lastSaveRequest = request;
    prompts.push_back(request.title);
    return saveLocation;
}

StudioRig::StudioRig(double outputLatencySeconds) : StudioRig(makeTemporaryDirectory("studio"), outputLatencySeconds) {}

// Members are initialised in the order the header declares them, so `clock` has to stay above
// `device`, and `folder` above the store and both buses. A second rig on the same home opens the
// same project.
StudioRig::StudioRig(std::filesystem::path home, double outputLatencySeconds)
    : device(NullAudioDevice::manual({{48000, 2}, {48000, 1}, 256, 0, outputLatencySeconds}, clock)),
      folder(std::move(home)),
      store(std::make_unique<SorvikProjectStore>(folder / "Sorvik")),
      telemetry(std::make_unique<ZarnSuiteTelemetryBus>(folder / "SuiteTelemetry")),
      commands(std::make_unique<ZarnSuiteCommandBus>(folder / "SuiteTelemetry")) {
    // The engine's effect loader answers on the shared executor.
    previousExecutor = ZarnMainExecutor::setShared(executor);
    // Settings live in the shared user defaults of the test home: every case starts from English defaults.
    ZarnLanguage::setCurrent(ZarnLanguage::en);
    store->saveSettings(SorvikAppSettings(48000, SorvikExportFormat::wav24, false, false, ZarnLanguage::en));
}

StudioRig::~StudioRig() {
    // Destroyed here, not with the other members, so that the model's teardown still finds the
    // rig's executor as the shared one.
    model.reset();
    ZarnMainExecutor::setShared(previousExecutor);
}

// The callbacks capture the rig and the buses are plain pointers into it, so a model built from
// this must not outlive the rig.
SorvikStudioEnvironment StudioRig::environment() {
    SorvikStudioEnvironment environment;
    environment.executor = executor;
    environment.workers = workers;
    environment.audioDevice = device;
    environment.clipboard = clipboard;
    environment.fileDialogs = dialogs;
    environment.scanInstalledEffects = [this] { return installedEffects; };
    environment.revealFiles = [this](const std::vector<std::filesystem::path>& files) { revealed.push_back(files); };
    environment.telemetryBus = telemetry.get();
    environment.commandBus = commands.get();
    return environment;
}

SorvikStudioViewModel& StudioRig::start() {
    // The new model is built before the old one is destroyed; a test that restarts resets `model`
    // first so that the two do not overlap.
    model = std::make_unique<SorvikStudioViewModel>(*store, environment());
    return *model;
}

void StudioRig::settle() {
    while (true) {
        // Either side may hand work to the other, so the loop ends only after a round in which
        // neither ran anything.
        const std::size_t ran = workers->runAll() + executor->runPending();
        if (ran == 0) return;
    }
}

void StudioRig::advance(std::chrono::nanoseconds duration) {
    // Queued work may set timers; settling first has them waiting before the clock moves.
    settle();
    executor->advance(duration);
    settle();
}

std::filesystem::path StudioRig::liveTileFile() const { return telemetry->liveTilesDirectory() / "sorvik.json"; }

std::optional<ZarnLiveActivityTile> StudioRig::liveTile() const {
    if (!std::filesystem::exists(liveTileFile())) return std::nullopt;
    return ZarnLiveActivityTile::fromJSON(nlohmann::json::parse(readFile(liveTileFile())));
}

void StudioRig::runTransport(double seconds, std::vector<float>* output) {
    // Rounded up to whole ticks: 0.25 s gives 15, and anything shorter than 1/60 s still gives
    // one.
    const int ticks = static_cast<int>(std::ceil(seconds * 60));
    for (int tick = 0; tick < ticks; ++tick) {
        if (model) model->audioEngine().waitForBufferedAudio(std::chrono::seconds(5));
        // 800 frames are 1/60 s at the device's 48 kHz. Sound moves before the timer, so the tick
        // sees the frames just played and captured.
        device->render(800, output);
        device->capture(800);
        executor->advance(SorvikStudioViewModel::transportTickInterval);
        settle();
    }
}

std::filesystem::path StudioRig::writeTone(const std::string& name, double seconds,
                                           std::vector<std::pair<double, double>> silences, double rate) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> left(frames), right(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double time = static_cast<double>(frame) / rate;
        bool silent = false;
        // Each stretch is half open: 0.1 to 0.2 at 48 kHz silences frames 4800 to 9599.
        for (const auto& [from, to] : silences) silent = silent || (time >= from && time < to);
        const float sample =
            silent ? 0.0f : static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440 * time));
        left[frame] = right[frame] = sample;
    }
    const std::filesystem::path path = folder / name;
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(std::move(left), std::move(right), rate), path,
                                          SorvikExportFormat::wav24);
    return path;
}

void StudioRig::writeAutosave(const SorvikProject& project) { store->saveProject(project); }

SorvikProject projectWithTracks(std::vector<std::vector<AudioClip>> tracks, double sampleRate) {
    SorvikProject project = SorvikProject::starterSession();
    project.sampleRate = sampleRate;
    project.tracks.clear();
    // Bypassed, so that levels reach the measurement unnormalised.
    project.mastering = MasteringChainSettings::bypass();
    for (auto& clips : tracks) {
        // Read before the track is added, so names count from "Track 1" and the first track alone
        // gets the third flag.
        const std::size_t number = project.tracks.size() + 1;
        project.tracks.emplace_back(ZarnUUID::random(), "Track " + std::to_string(number), 1, 0, false, false,
                                    number == 1, SorvikTrackColor::coral, std::move(clips));
    }
    return project;
}

// Nothing checks the file here, so a clip can also refer to a source that is broken.
AudioClip clipOver(const std::filesystem::path& source, double duration, double timelineStart, double sourceStart) {
    return AudioClip(ZarnUUID::random(), source.stem().string(), source.string(), sourceStart, duration, std::nullopt,
                     timelineStart, 0, 0, 0, 1, 0);
}

} // namespace sorvik::test
