#pragma once

#include <QWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/ManualAudioClock.hpp"
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

// A studio view model for widget tests, screenshots and the paint benchmark: a manual main
// executor and hand-run background work (so waveforms and silence scans finish when told), a
// manual null audio device and a project store in a fresh folder under $HOME/tmp.
namespace sorvik::views {

class ManualBackground final : public SorvikBackgroundWorkers {
public:
    void submit(Priority, Work work) override { queue_.push_back(std::move(work)); }
    std::size_t runAll();

private:
    std::deque<Work> queue_;
};

struct StudioViewFixture {
    StudioViewFixture();
    ~StudioViewFixture();
    StudioViewFixture(const StudioViewFixture&) = delete;
    StudioViewFixture& operator=(const StudioViewFixture&) = delete;

    // Starts the view model on `autosave` (else the starter project) and lets its start-up work
    // (waveforms, silence scan, analysis) finish.
    SorvikStudioViewModel& start(std::optional<SorvikProject> autosave = std::nullopt);
    // Runs background work and what it hands back until nothing is left; the clock stands still.
    void settle();
    // Moves the manual clock, then settles.
    void advance(std::chrono::nanoseconds duration);

    // Runs the transport for `ticks` ticks of 1/60 s: the device renders (and captures, while its
    // input runs) one tick of audio, then the clock moves on.
    void runTransport(int ticks);

    // A stereo WAV of a speech-like tone (a 220 Hz carrier with a slow swell) at -12 dBFS, with
    // the given silent stretches.
    std::filesystem::path writeTone(const std::string& name, double seconds,
                                    std::vector<std::pair<double, double>> silences = {}, double rate = 48000);

    std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();
    std::shared_ptr<ManualBackground> workers = std::make_shared<ManualBackground>();
    std::shared_ptr<ManualAudioClock> clock = std::make_shared<ManualAudioClock>();
    std::shared_ptr<NullAudioDevice> device;
    // Optional: without it every panel counts as cancelled.
    std::shared_ptr<SorvikFileDialogs> fileDialogs;
    std::filesystem::path folder;
    std::unique_ptr<SorvikProjectStore> store;
    std::unique_ptr<SorvikStudioViewModel> model;
};

// A clip over a whole source file (or its first `duration` seconds) at `timelineStart`.
AudioClip clipOf(const std::filesystem::path& source, double duration, double timelineStart, double gainDB = 0,
                 double fadeIn = 0, double fadeOut = 0);
// A project of one track per list of clips, named "Host", "Guest", "Music" ... in the track
// colours' order, with the mastering chain bypassed.
SorvikProject projectOf(std::vector<std::vector<AudioClip>> tracks, std::vector<ChapterMarker> chapters = {});

// The studio's demo scene: three tracks of speech with silences, a gain, fades, two chapters.
// The first clip of the first track is selected.
SorvikProject timelineFixtureProject(StudioViewFixture& fixture);

// The accent the studio window hands its views: deepCoral's.
QColor studioAccent();

// A widget that owns a fixture and shows one view made over its model.
class StudioFixtureHost : public QWidget {
public:
    using MakeView = std::function<QWidget*(SorvikStudioViewModel&)>;
    StudioFixtureHost(std::unique_ptr<StudioViewFixture> fixture, const MakeView& makeView);
    // The view goes before the model it listens to.
    ~StudioFixtureHost() override;
    StudioViewFixture& fixture() { return *fixture_; }
    QWidget* view() const { return view_; }

private:
    std::unique_ptr<StudioViewFixture> fixture_;
    QWidget* view_;
};

} // namespace sorvik::views
