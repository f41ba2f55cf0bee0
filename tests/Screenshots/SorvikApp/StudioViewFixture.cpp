/*
 * Runs a whole studio view model without threads or sound hardware, so that each step happens when
 * the caller asks for it. start() writes the project and settings to a store in a private folder,
 * builds the model over it and settles the queued work; runTransport() then alternates audio
 * blocks with clock steps. The tone and project builders supply real WAV files and clips that
 * refer to them. StudioFixtureHost finally takes over the fixture and keeps it alive for as long
 * as its view.
 */
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"

#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <unistd.h>

#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace sorvik::views {

// Runs work in the order it was submitted, whatever its priority. The queue is checked again after
// each item, so work submitted by running work is done in the same call; the count tells settle()
// whether anything happened.
std::size_t ManualBackground::runAll() {
    std::size_t ran = 0;
    while (!queue_.empty()) {
        Work work = std::move(queue_.front());
        // The item leaves the queue before it runs, so it can submit more work without disturbing
        // its own entry.
        queue_.pop_front();
        work();
        ++ran;
    }
    return ran;
}

namespace {

// The process id keeps parallel runs apart and the counter keeps fixtures within one run apart:
// process 4242 gets studio-views-4242-0, then studio-views-4242-1. An unset or empty HOME falls
// back to the system's temporary folder.
std::filesystem::path freshFolder() {
    static std::atomic<int> counter{0};
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
    const auto path = base / "tmp" / ("studio-views-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path);
    return path;
}

} // namespace

// Members initialise in the order the header declares them: clock must stay above device, and
// folder above store.
StudioViewFixture::StudioViewFixture()
    : device(NullAudioDevice::manual({{48000, 2}, {48000, 1}, 256}, clock)),
      folder(freshFolder()),
      store(std::make_unique<SorvikProjectStore>(folder / "Sorvik")) {
    // A voice on the microphone: a 180 Hz tone at about -9 dBFS.
    device->setInputSignal([](float* interleaved, std::size_t frames, int channels, std::int64_t first) {
        for (std::size_t frame = 0; frame < frames; ++frame) {
            // Time comes from the absolute frame number, so the sine runs on unbroken from one
            // captured block to the next.
            const double time = double(first + std::int64_t(frame)) / 48000;
            const float sample = float(0.35 * std::sin(2 * std::numbers::pi * 180 * time));
            for (int channel = 0; channel < channels; ++channel) interleaved[frame * std::size_t(channels) + std::size_t(channel)] = sample;
        }
    });
}

StudioViewFixture::~StudioViewFixture() {
    // The model works over the store, so it goes before the folder is deleted. The error code
    // keeps a failed removal from throwing out of the destructor.
    model.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Project and settings are saved before the model is built over the store. Calling this again
// replaces the model, so references returned earlier no longer hold.
SorvikStudioViewModel& StudioViewFixture::start(std::optional<SorvikProject> autosave) {
    if (autosave) store->saveProject(*autosave);
    // Settings live in the shared user defaults of the home folder: each start takes the current language.
    store->saveSettings(SorvikAppSettings(48000, SorvikExportFormat::wav24, false, false, ZarnLanguage::current()));
    SorvikStudioEnvironment environment;
    environment.executor = executor;
    environment.workers = workers;
    environment.audioDevice = device;
    environment.fileDialogs = fileDialogs;
    environment.scanInstalledEffects = [] { return std::vector<AUv3EffectInfo>{}; };
    environment.revealFiles = [](const std::vector<std::filesystem::path>&) {};
    model = std::make_unique<SorvikStudioViewModel>(*store, environment);
    settle();
    return *model;
}

void StudioViewFixture::settle() {
    // The sum makes both sides run in each pass, where || could skip the second. The loop ends
    // after a pass in which neither did anything, so work that keeps requeuing itself would never
    // let it finish.
    while (workers->runAll() + executor->runPending() > 0) {
    }
}

void StudioViewFixture::advance(std::chrono::nanoseconds duration) {
    settle();
    executor->advance(duration);
    settle();
}

void StudioViewFixture::runTransport(int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
        // The device state is read anew each tick, because work run by advance() may start or stop
        // it. With both directions stopped, only the clock moves.
        if (device->isOutputRunning()) device->render(800);
        if (device->isInputRunning()) device->capture(800);
        advance(SorvikStudioViewModel::transportTickInterval);
    }
}

std::filesystem::path StudioViewFixture::writeTone(const std::string& name, double seconds,
                                                   std::vector<std::pair<double, double>> silences, double rate) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> left(frames), right(frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double time = double(frame) / rate;
        bool silent = false;
        // Each stretch includes its start and excludes its end: {2.0, 3.0} at 48 kHz silences
        // frames 96,000 to 143,999. Skipped frames keep the zero the vectors were filled with.
        for (const auto& [from, to] : silences) silent = silent || (time >= from && time < to);
        if (silent) continue;
        // The swell moves between 0.10 and 1.00, so the peak level moves between 0.025 and 0.25.
        const double swell = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 1.7 * time);
        const float sample = float(0.25 * swell * std::sin(2 * std::numbers::pi * 220 * time));
        left[frame] = right[frame] = sample;
    }
    const std::filesystem::path path = folder / name;
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(std::move(left), std::move(right), rate), path,
                                          SorvikExportFormat::wav24);
    return path;
}

AudioClip clipOf(const std::filesystem::path& source, double duration, double timelineStart, double gainDB,
                 double fadeIn, double fadeOut) {
    return AudioClip(ZarnUUID::random(), source.stem().string(), source.string(), 0, duration, std::nullopt,
                     timelineStart, gainDB, fadeIn, fadeOut, 1, 0);
}

SorvikProject projectOf(std::vector<std::vector<AudioClip>> tracks, std::vector<ChapterMarker> chapters) {
    static const char* names[] = {"Host", "Guest", "Music", "Ambience", "Stinger", "Outro"};
    SorvikProject project = SorvikProject::starterSession();
    project.name = "Episode 12";
    project.tracks.clear();
    project.chapters = std::move(chapters);
    ChapterMarker::sortByTime(project.chapters);
    project.mastering = MasteringChainSettings::bypass();
    for (auto& clips : tracks) {
        // The index is read before the track is added, so it starts at 0. Names and colours repeat
        // after six: a seventh track is "Host" again.
        const std::size_t index = project.tracks.size();
        project.tracks.emplace_back(ZarnUUID::random(), names[index % 6], 1, 0, false, false, index == 0,
                                    allSorvikTrackColors[index % 6], std::move(clips));
    }
    return project;
}

SorvikProject timelineFixtureProject(StudioViewFixture& fixture) {
    const auto host = fixture.writeTone("Host Intro.wav", 6, {{2.0, 3.0}});
    const auto guest = fixture.writeTone("Guest Answer.wav", 5, {{1.5, 2.4}});
    const auto music = fixture.writeTone("Music Bed.wav", 9);
    // The first track plays from 0.5 to 6.5 s and from 7.5 to 10.5 s, the second from 3 to 8 s,
    // the third from 0 to 9 s. The second chapter falls where the first clip ends.
    return projectOf({{clipOf(host, 6, 0.5, 3, 0.6, 0.4), clipOf(guest, 3, 7.5)},
                      {clipOf(guest, 5, 3.0)},
                      {clipOf(music, 9, 0, -6, 1.5, 2)}},
                     {ChapterMarker(ZarnUUID::random(), "Intro", 0, ""),
                      ChapterMarker(ZarnUUID::random(), "Interview with the guest", 6.5, "")});
}

QColor studioAccent() { return zarnQColor(ZarnProductPalette(ZarnProductPalette::deepCoral).accentColor()); }

StudioFixtureHost::StudioFixtureHost(std::unique_ptr<StudioViewFixture> fixture, const MakeView& makeView)
    : fixture_(std::move(fixture)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // start() must have run before this, as the model pointer is null until then.
    view_ = makeView(*fixture_->model);
    layout->addWidget(view_);
}

// Qt would delete the child only in the base destructor, after fixture_ and its model are gone.
StudioFixtureHost::~StudioFixtureHost() { delete view_; }

} // namespace sorvik::views
