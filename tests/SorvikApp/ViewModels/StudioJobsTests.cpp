// Background jobs, exports, the compliance doctor, the master effect, chapter exports and the
// project panels.
#include "StudioTestRig.hpp"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Support/TestSupport.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::StudioRig;

namespace {

// The tone on disk and the clip over it get the same length, so `seconds` is also how long the
// timeline lasts. The default name "Show" is where file names such as Show.wav and
// Show_Vocal_Center.wav in the tests below come from.
SorvikProject projectLasting(StudioRig& rig, double seconds, const std::string& name = "Show") {
    auto project = projectWithTracks({{clipOver(rig.writeTone("voice.wav", seconds), seconds, 0)}});
    project.name = name;
    return project;
}

// What exportProgress published, with the executor's time of each change.
struct ProgressLog {
    // Subscribing happens here, so a log must exist before the export starts or it misses the
    // first 0.0. The lambda holds `this`, which means a log must stay where it was built. Inside
    // the lambda `this->rig` is needed because a bare `rig` would name the constructor's
    // parameter, which is not captured.
    explicit ProgressLog(StudioRig& rig) : rig(rig) {
        connection = rig.model->exportProgress.changed.connect([this](const std::optional<double>& value) {
            values.push_back(value);
            times.push_back(this->rig.executor->now());
        });
    }
    // Goes through rig.model, so the model must still be alive when a log ends. Tests declare the
    // log after the rig, which makes it go first.
    ~ProgressLog() { rig.model->exportProgress.changed.disconnect(connection); }
    StudioRig& rig;
    ZarnSignal<std::optional<double>>::ConnectionId connection;
    std::vector<std::optional<double>> values;
    // Runs parallel to `values`: times[i] is the executor's time when values[i] was published.
    std::vector<ZarnMainExecutor::TimePoint> times;
};

// Runs the queued background work on a thread of its own while the main executor's clock moves
// in small steps, until the work is done or `stopWhen` says so; then lets everything settle.
void runExportsOnAWorkerThread(StudioRig& rig, const std::function<bool()>& stopWhen = [] { return false; }) {
    // Atomic because the worker thread writes it while the calling thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        rig.workers->runAll();
        done = true;
    });
    // `stopWhen` runs on the calling thread between two clock steps, so it may read the model and
    // call it. Once it returns true the clock stops moving, but join() still waits for the worker,
    // so whatever it did must also make the work end.
    while (!done && !stopWhen()) {
        // The executor's clock moves only when told to. Each pass gives it 20 ms for at least 1 ms
        // of real time, so intervals measured on it pass much faster than real ones while the
        // sleep leaves the worker room to run.
        rig.executor->advance(20ms);
        std::this_thread::sleep_for(1ms);
    }
    worker.join();
    rig.settle();
}

} // namespace

TEST(StudioDemo, ReplacesTheFirstTracksClipsAndTheChaptersUndoably) {
    StudioRig rig;
    // All three tracks use the same source but start their clips at different places, so a track
    // that was wrongly replaced would differ from the project kept here for comparison.
    const auto other = rig.writeTone("other.wav", 1);
    auto project = projectWithTracks({{clipOver(other, 1, 0)}, {clipOver(other, 1, 2)}, {clipOver(other, 1, 4)}});
    rig.writeAutosave(project);
    auto& model = rig.start();
    rig.settle();
    // Moves the playhead off zero, so that finding it at 0 later proves the demo rewinds it.
    model.seek(3);

    model.loadPodcastDemo();
    EXPECT_TRUE(model.isBusy.get());
    rig.settle();
    EXPECT_FALSE(model.isBusy.get());
    const SorvikProject& demo = model.project.get();
    ASSERT_EQ(demo.tracks.size(), 3u);
    ASSERT_EQ(demo.tracks[0].clips.size(), 1u);
    EXPECT_EQ(demo.tracks[0].clips[0].name, "Podcast Voice Demo");
    EXPECT_NEAR(demo.tracks[0].clips[0].duration, 8.4, 1e-3);
    EXPECT_EQ(demo.tracks[1].clips, project.tracks[1].clips);
    ASSERT_EQ(demo.chapters.size(), 3u);
    EXPECT_EQ(demo.chapters[2].title, "Outro & CTA");
    EXPECT_EQ(model.selectedClipID.get(), demo.tracks[0].clips[0].id);
    EXPECT_EQ(model.playheadTime.get(), 0);
    EXPECT_EQ(model.toastMessage.get(), "Loaded 8.4s Podcast Demo with voice phrases & silence pauses");
    EXPECT_FALSE(model.detectedSilences.get().empty()) << "the demo is scanned";
    // Copied as a string because `demo` refers to the model's current project, which the undo
    // below changes.
    const std::string demoPath = demo.tracks[0].clips[0].sourcePath;

    // A single undo must bring back both the chapters and the first track's clips, so the demo has
    // to be one undo step. The waveform of the demo file stays cached all the same.
    model.undo();
    EXPECT_EQ(model.project.get().chapters, project.chapters);
    EXPECT_EQ(model.project.get().tracks[0].clips, project.tracks[0].clips);
    EXPECT_TRUE(model.waveforms.get().contains(demoPath));

    // A project without tracks gives the demo no first track to fill, so it has to make one. The
    // rig is started a second time for this: the old model is destroyed and start() builds a new
    // one from the new autosave.
    rig.writeAutosave(projectWithTracks({}));
    rig.model.reset();
    auto& empty = rig.start();
    empty.loadPodcastDemo();
    rig.settle();
    EXPECT_EQ(empty.project.get().name, "Sorvik Studio Session");
    EXPECT_EQ(empty.project.get().tracks.at(0).clips.size(), 1u);
}

TEST(StudioJobs, TheBusyFlagStaysWhileAnyJobRuns) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 1));
    auto& model = rig.start();
    rig.settle();
    model.loadPodcastDemo();
    model.splitMidSideStemsOntoTracks();
    ASSERT_EQ(rig.workers->queuedCount(), 2u);
    // Runs the stem split, which was queued last, and leaves the demo waiting. A flag cleared by
    // whichever job ends first would already be false at the next check.
    rig.workers->runNewest();
    // Only delivers what the finished job posted to the main executor. settle() would run the
    // remaining job too, and the busy state between the two could not be seen.
    rig.executor->runPending();
    EXPECT_TRUE(model.isBusy.get()) << "one of two jobs still runs";
    rig.settle();
    EXPECT_FALSE(model.isBusy.get());
}

TEST(StudioJobs, StemsOntoTracksMuteTheTracksAndAppendCentreThenSide) {
    StudioRig rig;
    auto project = projectLasting(rig, 0.05);
    rig.writeAutosave(project);
    auto& model = rig.start();
    // 0.05 seconds of audio is turned away as if there were none, while the 0.06 seconds used
    // below are split. The two lengths pin the limit between them.
    model.splitMidSideStemsOntoTracks();
    EXPECT_EQ(model.toastMessage.get(), "Add audio before splitting Mid-Side stems.");
    EXPECT_FALSE(model.isBusy.get());

    rig.writeAutosave(projectLasting(rig, 0.06));
    rig.model.reset();
    auto& longer = rig.start();
    rig.settle();
    longer.splitMidSideStemsOntoTracks();
    rig.settle();
    const auto& tracks = longer.project.get().tracks;
    // One track before the split gives three after it: the source track, now muted so that the mix
    // is not heard twice, then the centre stem, then the side stem.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_TRUE(tracks[0].isMuted);
    EXPECT_EQ(tracks[1].name, "Stem \u00B7 Vocal (Mid)");
    EXPECT_EQ(tracks[2].name, "Stem \u00B7 Side (Inst)");
    EXPECT_EQ(tracks[1].clips.at(0).name, "Vocal / Center (Mid)");
    EXPECT_EQ(tracks[1].color, SorvikTrackColor::emerald);
    EXPECT_TRUE(std::filesystem::exists(tracks[2].clips.at(0).sourcePath));
    // Stems that go onto tracks are kept under the recordings directory, because the project's
    // clips go on reading them. The folder export in the next test writes where the person chose
    // instead.
    EXPECT_TRUE(tracks[1].clips[0].sourcePath.starts_with((rig.store->recordingsDirectory() / "Stems").string()));
    EXPECT_EQ(longer.undoManager().nextUndoActionName(), "Mid-Side Stem Split");
}

TEST(StudioJobs, StemsIntoAFolderAreRevealedAndACancelledPanelDoesNothing) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 1));
    auto& model = rig.start();
    rig.settle();
    // No folder is set in the fake dialogs yet, which stands for a cancelled panel. The prompt is
    // still recorded, so the test can tell that the panel was shown.
    model.exportMidSideStemsToFolder();
    EXPECT_FALSE(model.isBusy.get());
    EXPECT_EQ(rig.dialogs->prompts.back(), "Export Stems Here");

    rig.dialogs->folder = rig.folder / "Out";
    model.exportMidSideStemsToFolder();
    rig.settle();
    // One reveal call is expected for the whole export, with the files listed inside it. The first
    // file's name is the project name followed by the stem's suffix.
    ASSERT_EQ(rig.revealed.size(), 1u);
    EXPECT_EQ(rig.revealed[0].at(0).filename(), "Show_Vocal_Center.wav");
    EXPECT_EQ(model.toastMessage.get(), "Exported Vocal & Side stems to Out");
}

TEST(StudioBounce, ChecksTheTimelineAndProposesASafeName) {
    struct Case {
        std::string name;
        SorvikExportFormat format;
        std::string proposal;
    };
    // The third case loses its outer spaces and has its slash turned into a hyphen, so " Season
    // 2/Ep 1 " becomes "Season 2-Ep 1.wav" and cannot be read as a path with a folder in it. A
    // name of spaces only leaves nothing and falls back to "Sorvik".
    for (const Case& bounce : {Case{"Show", SorvikExportFormat::m4aAAC256, "Show.m4a"},
                               Case{"Show", SorvikExportFormat::aiff24, "Show.aiff"},
                               Case{" Season 2/Ep 1 ", SorvikExportFormat::wav24, "Season 2-Ep 1.wav"},
                               Case{"  ", SorvikExportFormat::wav24, "Sorvik.wav"}}) {
        SCOPED_TRACE(bounce.proposal);
        StudioRig rig;
        rig.writeAutosave(projectLasting(rig, 1, bounce.name));
        auto& model = rig.start();
        model.isExportSheetPresented.set(true);
        // No save location is set, so the panel counts as cancelled. The request is recorded
        // before that, which is how the proposed name can be checked without exporting anything.
        model.performBounceExport(bounce.format, 48000, true);
        ASSERT_TRUE(rig.dialogs->lastSaveRequest.has_value());
        EXPECT_EQ(rig.dialogs->lastSaveRequest->proposedName, bounce.proposal);
        EXPECT_EQ(rig.dialogs->lastSaveRequest->title, "Export Mastered Audio");
        EXPECT_TRUE(model.isExportSheetPresented.get()) << "a cancelled panel keeps the sheet";
    }
    StudioRig rig;
    // A timeline of 0.02 seconds is treated as empty, though it does hold a clip.
    rig.writeAutosave(projectLasting(rig, 0.02));
    auto& model = rig.start();
    model.isExportSheetPresented.set(true);
    model.performBounceExport(SorvikExportFormat::wav24, 48000, true);
    EXPECT_EQ(model.toastMessage.get(), "Timeline is empty.");
    EXPECT_TRUE(model.isExportSheetPresented.get());
}

TEST(StudioBounce, WritesRevealsAndTellsLoudnessSizeAndMissingSources) {
    StudioRig rig;
    auto project = projectLasting(rig, 1);
    // A second clip points at a file that was never written. The bounce must still finish with the
    // audio it has, and then report the gap.
    project.tracks[0].clips.push_back(clipOver(rig.folder / "gone.wav", 1, 2));
    rig.writeAutosave(project);
    auto& model = rig.start();
    model.isExportSheetPresented.set(true);
    rig.dialogs->saveLocation = rig.folder / "Show.wav";
    model.performBounceExport(SorvikExportFormat::wav24, 44100, false);
    // The sheet closes as soon as a location is chosen, before any background work has run. The
    // busy flag covers the time from here until the job ends.
    EXPECT_FALSE(model.isExportSheetPresented.get());
    EXPECT_TRUE(model.isBusy.get());
    rig.settle();
    EXPECT_FALSE(model.isBusy.get());
    ASSERT_TRUE(std::filesystem::exists(rig.folder / "Show.wav"));
    EXPECT_EQ(rig.revealed.at(0).at(0), rig.folder / "Show.wav");
    const std::string& message = *model.toastMessage.get();
    EXPECT_TRUE(message.starts_with("Exported Show.wav (")) << message;
    EXPECT_NE(message.find(" LUFS \u00B7 "), std::string::npos) << message;
    EXPECT_NE(message.find("1 missing source file(s)"), std::string::npos) << message;
    // The file was written and revealed, yet the toast is marked as an error, so that the person
    // notices that a source was left out.
    EXPECT_TRUE(model.toastIsError.get());
    bool logged = false;
    // The toast gives only the number of absent files. The log entry is what names them, here
    // gone.wav.
    for (const auto& entry : model.logger()->recentEntries(20, ZarnLogLevel::info))
        logged = logged || (entry.category == "export" && entry.message.find("gone.wav") != std::string::npos);
    EXPECT_TRUE(logged);
    // The bounce goes through a partial file ending in .part, and none may remain beside the
    // finished one.
    for (const auto& entry : std::filesystem::directory_iterator(rig.folder))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part"));
}

TEST(StudioBounce, ReplacesOnlyARegularFileAndWritesThroughALink) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 1));
    auto& model = rig.start();
    const auto pipe = rig.folder / "pipe.wav";
    // A named pipe can be picked in a save panel like any file, but it is not one that a bounce
    // may replace. Opening it for writing could also block until something reads from it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    rig.dialogs->saveLocation = pipe;
    model.isExportSheetPresented.set(true);
    model.performBounceExport(SorvikExportFormat::wav24, 48000, true);
    rig.settle();
    EXPECT_TRUE(model.toastIsError.get());
    // The refusal has to say what kind of thing stands at the path, must leave the sheet open for
    // another choice, and must leave the pipe a pipe.
    EXPECT_NE(model.toastMessage.get()->find("a FIFO"), std::string::npos) << *model.toastMessage.get();
    EXPECT_TRUE(model.isExportSheetPresented.get());
    EXPECT_EQ(std::filesystem::symlink_status(pipe).type(), std::filesystem::file_type::fifo);

    std::filesystem::create_directories(rig.folder / "Masters");
    sorvik::test::writeFile(rig.folder / "Masters" / "Final.wav", "old");
    // Latest.wav is a link to Masters/Final.wav. A plain rename onto the chosen path would replace
    // the link itself and leave "old" in the target, so the link has to be followed first.
    std::filesystem::create_symlink(rig.folder / "Masters" / "Final.wav", rig.folder / "Latest.wav");
    rig.dialogs->saveLocation = rig.folder / "Latest.wav";
    model.performBounceExport(SorvikExportFormat::wav24, 48000, true);
    rig.settle();
    EXPECT_TRUE(std::filesystem::is_symlink(rig.folder / "Latest.wav"));
    // A WAV file starts with the four bytes "RIFF", which shows that the old text was replaced by
    // audio.
    EXPECT_EQ(sorvik::test::readFile(rig.folder / "Masters" / "Final.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(sorvik::test::folderEntries(rig.folder / "Masters"), std::vector<std::string>{"Final.wav"});
}

TEST(StudioBounce, WritesAFileWhoseNameIsAsLongAsTheFolderTakes) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 1));
    auto& model = rig.start();
    std::filesystem::create_directories(rig.folder / "Long");
    // Asked once the folder exists, since the limit depends on the file system that holds it.
    const long longest = ::pathconf((rig.folder / "Long").c_str(), _PC_NAME_MAX);
    // The four characters of ".wav" are taken off the limit. With a limit of 255 the name is 251
    // letters and the extension, 255 in all. A temporary name made by appending a suffix to it
    // would no longer fit, so the partial file needs a name of its own.
    const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'e') + ".wav";
    rig.dialogs->saveLocation = rig.folder / "Long" / name;
    model.performBounceExport(SorvikExportFormat::wav24, 48000, true);
    rig.settle();
    EXPECT_FALSE(model.toastIsError.get()) << *model.toastMessage.get();
    EXPECT_EQ(sorvik::test::readFile(rig.folder / "Long" / name).substr(0, 4), "RIFF");
    EXPECT_EQ(sorvik::test::folderEntries(rig.folder / "Long"), std::vector<std::string>{name});
}

TEST(StudioBounce, ACancelledBounceKeepsThePreviousFile) {
    // Cancelled before its worker starts, and midway while the engine runs on a thread of its own.
    for (const bool midway : {false, true}) {
        SCOPED_TRACE(midway ? "midway" : "before it starts");
        StudioRig rig;
        // The midway case uses 60 seconds so that the engine is still rendering when the first
        // progress shows. One second is enough when the job is cancelled before it starts.
        rig.writeAutosave(projectLasting(rig, midway ? 60 : 1));
        auto& model = rig.start();
        rig.settle();
        const auto target = rig.folder / "Show.wav";
        sorvik::test::writeFile(target, "the previous bounce");
        rig.dialogs->saveLocation = target;
        model.performBounceExport(SorvikExportFormat::wav24, 48000, true);
        EXPECT_TRUE(model.isExportCancellable.get());
        // The flags, the progress and the toast must change at the moment of cancelling, without
        // waiting for the worker to notice.
        const auto cancel = [&] {
            model.cancelExports();
            EXPECT_FALSE(model.isBusy.get());
            EXPECT_FALSE(model.isExportCancellable.get());
            EXPECT_FALSE(model.exportProgress.get().has_value());
            EXPECT_EQ(model.toastMessage.get(), "Export cancelled");
        };
        if (midway) {
            bool cancelled = false;
            runExportsOnAWorkerThread(rig, [&] {
                // A progress above zero proves that the engine has begun. An empty progress counts
                // as zero, so the poll goes on.
                if (model.exportProgress.get().value_or(0) <= 0) return false;
                cancel();
                cancelled = true;
                return true;
            });
            ASSERT_TRUE(cancelled) << "the export ended before its progress showed";
        } else {
            cancel();
            rig.settle();
        }
        // Checked again after the worker has ended, because a late progress step or result from
        // the cancelled job must not bring the bar back or replace the toast.
        EXPECT_FALSE(model.exportProgress.get().has_value());
        EXPECT_EQ(model.toastMessage.get(), "Export cancelled");
        // The earlier file must be intact to the byte, so the bounce may touch the target only
        // once its own output is complete.
        EXPECT_EQ(sorvik::test::readFile(target), "the previous bounce");
        EXPECT_TRUE(rig.revealed.empty());
        for (const auto& entry : std::filesystem::directory_iterator(rig.folder))
            EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << "nothing half-written is left";
        if (midway) continue;

        // A cancelled stem split adds no tracks and leaves no stems.
        model.splitMidSideStemsOntoTracks();
        model.cancelExports();
        rig.settle();
        EXPECT_EQ(model.project.get().tracks.size(), 1u);
        const auto stems = rig.store->recordingsDirectory() / "Stems";
        // Both outcomes are right: the folder was never made, or it was made and emptied again.
        EXPECT_TRUE(!std::filesystem::exists(stems) || std::filesystem::is_empty(stems));
    }
}

TEST(StudioBounce, QuittingOrClosingMidwayStopsExportsAndLeavesNothingBehind) {
    enum class Export { bounce, stems };
    enum class End { terminate, destroy };
    for (const Export kind : {Export::bounce, Export::stems}) {
        for (const End end : {End::terminate, End::destroy}) {
            SCOPED_TRACE(std::string(kind == Export::bounce ? "bounce" : "stems") +
                         (end == End::terminate ? ", quit" : ", view model destroyed"));
            StudioRig rig;
            rig.writeAutosave(projectLasting(rig, 60));
            auto& model = rig.start();
            rig.settle();
            const auto out = rig.folder / "Out";
            // A folder used for nothing else, so that checking it for emptiness catches any
            // leftover whatever its name. The rig's own folder also holds the source tone.
            std::filesystem::create_directories(out);
            rig.dialogs->saveLocation = out / "Show.wav";
            rig.dialogs->folder = out;
            if (kind == Export::bounce) model.performBounceExport(SorvikExportFormat::wav24, 48000, true);
            else model.exportMidSideStemsToFolder();

            std::atomic<bool> done{false};
            std::thread worker([&] {
                rig.workers->runAll();
                done = true;
            });
            bool ended = false;
            // Unlike runExportsOnAWorkerThread, this loop keeps the executor's clock moving after
            // the export has been told to stop, until the worker is really done.
            while (!done) {
                // `ended` must be tested first. After the view model is destroyed below, `model`
                // refers to an object that no longer exists, and the short circuit keeps it from
                // being read again.
                if (!ended && model.exportProgress.get().value_or(0) > 0) {
                    ended = true;
                    if (end == End::terminate) {
                        model.prepareForTermination();
                        EXPECT_FALSE(model.isBusy.get());
                        EXPECT_FALSE(model.isExportCancellable.get());
                    } else {
                        // Destroys the view model while the worker is still rendering for it, so
                        // the running export may not depend on the model being there when it ends.
                        rig.model.reset();
                    }
                }
                rig.executor->advance(20ms);
                std::this_thread::sleep_for(1ms);
            }
            worker.join();
            ASSERT_TRUE(ended) << "the export ended before its progress showed";
            rig.settle();
            EXPECT_TRUE(std::filesystem::is_empty(out)) << "no export, stem or partial file is left";
            EXPECT_TRUE(rig.revealed.empty());
        }
    }
}

TEST(StudioBounce, QuittingDropsALoudnessAnalysisStillToRun) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 60));
    auto& model = rig.start();
    rig.settle();
    rig.executor->advance(1s); // the debounce ends: the render waits for a worker
    // Makes sure that a render really is waiting. Without it the test would pass even if no
    // analysis had been queued.
    ASSERT_GT(rig.workers->queuedCount(), 0u);
    model.prepareForTermination();
    rig.settle();
    EXPECT_EQ(model.masterLoudness.get(), SorvikStudioViewModel::silentMeasurement()) << "no render ran for nobody";
}

TEST(StudioExportProgress, RisesToOneAtMostTenTimesASecondAndClears) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 60));
    auto& model = rig.start();
    rig.settle();
    // Created after settling and before the export, so the log starts with the export's own first
    // value.
    ProgressLog log(rig);
    rig.dialogs->saveLocation = rig.folder / "Show.wav";
    model.performBounceExport(SorvikExportFormat::wav24, 48000, true);
    EXPECT_EQ(model.exportProgress.get(), 0.0) << "shown from the start";
    runExportsOnAWorkerThread(rig);

    ASSERT_TRUE(std::filesystem::exists(rig.folder / "Show.wav"));
    EXPECT_FALSE(model.exportProgress.get().has_value());
    ASSERT_GE(log.values.size(), 4u) << "0, at least one step between, 1 and empty";
    EXPECT_EQ(log.values.front(), 0.0);
    // The last entry is the empty value that hides the bar, so the one before it must be the full
    // bar.
    EXPECT_EQ(log.values[log.values.size() - 2], 1.0);
    EXPECT_FALSE(log.values.back().has_value());
    bool between = false;
    // Stops before the last entry, which is empty and must not be dereferenced. With the values 0,
    // 0.4, 1 and empty, index 1 is checked for growth and for the interval. Index 2 is checked for
    // growth only, since it is the closing step to 1.
    for (std::size_t index = 1; index + 1 < log.values.size(); ++index) {
        EXPECT_GT(*log.values[index], *log.values[index - 1]);
        between = between || *log.values[index] < 1.0;
        // The last step comes with the result; every other waits out the interval.
        if (index + 2 < log.values.size())
            EXPECT_GE(log.times[index] - log.times[index - 1], SorvikStudioViewModel::exportProgressInterval);
    }
    EXPECT_TRUE(between) << "the bar moves while the export runs";
}

TEST(StudioExportProgress, TwoExportsShareOneBarUntilBothEnd) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 1));
    auto& model = rig.start();
    rig.settle();
    ProgressLog log(rig);
    rig.dialogs->saveLocation = rig.folder / "Show.wav";
    rig.dialogs->folder = rig.folder / "Stems";
    model.performBounceExport(SorvikExportFormat::wav24, 48000, false);
    model.exportMidSideStemsToFolder();
    ASSERT_EQ(rig.workers->queuedCount(), 2u);
    rig.workers->runNewest(); // the stems
    rig.executor->runPending();
    // The stems are done but the bounce is still queued, so the busy flag holds, and the new
    // progress is kept back until the interval has passed.
    EXPECT_TRUE(model.isBusy.get());
    EXPECT_EQ(model.exportProgress.get(), 0.0) << "no sooner than the interval after the first change";
    rig.executor->advance(SorvikStudioViewModel::exportProgressInterval);
    // The bar shows the mean of the exports that share it: (1 + 0) / 2 = 0.5.
    EXPECT_EQ(model.exportProgress.get(), 0.5) << "one of two done, the other not begun";
    EXPECT_TRUE(model.isExportCancellable.get());
    rig.settle();
    EXPECT_FALSE(model.isBusy.get());
    // The exact list also shows what is not published: no second 0.0 when the other export joins,
    // no fall back to zero when one ends, and a single empty value after both.
    EXPECT_EQ(log.values, (std::vector<std::optional<double>>{0.0, 0.5, 1.0, std::nullopt}));
    EXPECT_EQ(rig.revealed.size(), 2u);
}

TEST(StudioExportProgress, AFailedOrCancelledStemSplitEndsOnlyItsOwnJob) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 1));
    auto& model = rig.start();
    rig.settle();
    // The split's stop reaches the engine, whose failure then must not end the demo's busy state.
    model.loadPodcastDemo();
    // Queued after the demo, so runNewest() below picks the split and leaves the demo waiting.
    model.splitMidSideStemsOntoTracks();
    model.cancelExports();
    rig.workers->runNewest();
    rig.executor->runPending();
    EXPECT_TRUE(model.isBusy.get()) << "the demo still loads";
    EXPECT_EQ(model.toastMessage.get(), "Export cancelled");
    rig.settle();
    EXPECT_FALSE(model.isBusy.get());

    // Stems into a folder that cannot be made: the failure is told and every export flag ends.
    sorvik::test::writeFile(rig.folder / "Taken", "a file, not a folder");
    // A regular file already has this name, so no folder can be made there and the export fails
    // once it runs.
    rig.dialogs->folder = rig.folder / "Taken";
    model.exportMidSideStemsToFolder();
    rig.settle();
    EXPECT_TRUE(model.toastIsError.get());
    EXPECT_FALSE(model.isBusy.get());
    EXPECT_FALSE(model.isExportCancellable.get());
    EXPECT_FALSE(model.exportProgress.get().has_value());
    EXPECT_TRUE(rig.revealed.empty());
}

TEST(StudioDoctor, ReusesAMeasuredLoudnessIgnoresASecondRequestAndToastsTheScore) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 2));
    auto& model = rig.start();
    rig.advance(1s);
    const auto measured = model.masterLoudness.get();
    // Guards the setup: there must be a real measurement for the doctor to reuse, not the silent
    // one a model starts with.
    ASSERT_GT(measured.integratedLUFS, -69);

    model.runBroadcastComplianceDoctor();
    EXPECT_TRUE(model.isRunningComplianceDoctor.get());
    EXPECT_EQ(model.persistentStatusText.get(), "Auditing ITU-R BS.1770-4 LUFS, 4\u00D7 True Peak, clips & chapters\u2026");
    EXPECT_FALSE(model.toastMessage.get().has_value()) << "the status line only";
    // The count is taken after the first request. If it is the same after the second, that one
    // started no work.
    const auto queued = rig.workers->queuedCount();
    model.runBroadcastComplianceDoctor();
    EXPECT_EQ(rig.workers->queuedCount(), queued);
    rig.settle();
    EXPECT_FALSE(model.isRunningComplianceDoctor.get());
    ASSERT_TRUE(model.complianceReport.get().has_value());
    const auto& report = *model.complianceReport.get();
    // The doctor reads the measurement it was given and must not publish another in its place.
    EXPECT_EQ(model.masterLoudness.get(), measured);
    // The title of the first finding stands for the whole report. A score of 100 without findings
    // would read "Broadcast Doctor 100/100 — Compliant".
    const std::string expected = "Broadcast Doctor " + std::to_string(report.complianceScore) + "/100 \u2014 " +
                                 (report.findings.empty() ? std::string("Compliant") : report.findings[0].titleEN);
    EXPECT_EQ(model.toastMessage.get(), expected);
    // Only a critical result is shown as an error. Lesser findings still use an ordinary toast.
    EXPECT_EQ(model.toastIsError.get(), report.overallSeverity == SorvikDoctorSeverity::critical);
}

TEST(StudioDoctor, MeasuresTheMixWhenNothingIsMeasuredAndQuittingEndsItsRender) {
    for (const bool quitting : {false, true}) {
        StudioRig rig;
        rig.writeAutosave(projectLasting(rig, 2));
        auto& model = rig.start();
        // Before the first analysis: the doctor renders the mastered mix itself.
        ASSERT_EQ(model.masterLoudness.get(), SorvikStudioViewModel::silentMeasurement());
        // Called straight after start(), with no settling in between, so that the loudness
        // analysis cannot have finished first.
        model.runBroadcastComplianceDoctor();
        if (quitting) model.prepareForTermination();
        rig.settle();
        if (quitting) {
            EXPECT_FALSE(model.complianceReport.get().has_value()) << "the render ended at once, for nobody";
            continue;
        }
        ASSERT_TRUE(model.complianceReport.get().has_value());
        // The same mastered render is made here and measured directly. The values are compared
        // exactly, so the doctor has to measure the same mix, not an approximation of it.
        const auto expected = AudioDSPEngine::measureLoudness(
            SorvikExportEngine::renderTimelineToBuffer(model.project.get(), std::nullopt, true));
        EXPECT_EQ(model.complianceReport.get()->integratedLUFS, expected.integratedLUFS);
        EXPECT_EQ(model.complianceReport.get()->truePeakDBTP, expected.truePeakDBTP);
    }
}

TEST(StudioEffects, InsertingOrRemovingAnEffectWhilePlayingEndsPlaybackWhereItStood) {
    const auto effects = AUv3PluginScanner::scanInstalledEffects();
    const auto delay = std::find_if(effects.begin(), effects.end(), [](const AUv3EffectInfo& info) {
        return AUv3PluginScanner::pluginURI(info) == "http://drobilla.net/plugins/mda/Delay";
    });
    ASSERT_NE(delay, effects.end()) << "mda-lv2 is installed by scripts/install-deps";
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 4));
    auto& model = rig.start();
    model.play();
    rig.runTransport(0.5);
    const double stoodAt = model.playheadTime.get();
    // Leaves slack below the 0.5 seconds of transport time, and makes sure that the position is
    // clearly not zero before it is used for comparison.
    ASSERT_GT(stoodAt, 0.3);
    model.selectMasterAUv3Effect(*delay);
    // The engine stops at once, inside the selection. The model's own flag follows at the next
    // transport step, which is why one frame is run before it is checked.
    EXPECT_FALSE(model.audioEngine().isPlaying());
    rig.runTransport(1.0 / 60);
    EXPECT_FALSE(model.isPlaying.get()) << "the transport follows the engine";
    // Measured on the real clock, since the load takes real time that the executor's clock does
    // not count. The deadline keeps a load that never ends from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!model.activeAUv3Effect.get() && std::chrono::steady_clock::now() < deadline) {
        rig.runTransport(1.0 / 60);
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(model.activeAUv3Effect.get(), *delay);
    EXPECT_EQ(model.toastMessage.get(), "Loaded LV2: " + delay->name);
    EXPECT_FALSE(model.isPlaying.get()) << "nothing resumes after the load";
    EXPECT_FALSE(model.audioEngine().isPlaying());
    EXPECT_DOUBLE_EQ(model.playheadTime.get(), stoodAt);

    // Played again, it goes on from there; removing the effect ends it the same way.
    model.play();
    EXPECT_TRUE(model.isPlaying.get());
    rig.runTransport(0.3);
    const double playedTo = model.playheadTime.get();
    EXPECT_GT(playedTo, stoodAt);
    model.selectMasterAUv3Effect(std::nullopt);
    EXPECT_EQ(model.activeAUv3Effect.get(), std::nullopt);
    EXPECT_EQ(model.toastMessage.get(), "Bypassed LV2 insert slot");
    // The transport runs on for 0.2 seconds, yet the playhead must stay at `playedTo`.
    rig.runTransport(0.2);
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_DOUBLE_EQ(model.playheadTime.get(), playedTo);
}

TEST(StudioEffects, SelectionsMadeDuringALoadEndWithTheNewestOnly) {
    struct SilentEffect final : LiveEffectProcessor {
        void process(float*, float*, std::size_t) noexcept override {}
    };
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    std::promise<void> release;
    // Shared because the factory is called for several effects, and a plain future can be read
    // only once.
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldTooLong{false};
    model.audioEngine().setEffectFactory(
        [&](const AUv3EffectInfo& info, double, std::size_t) -> std::shared_ptr<LiveEffectProcessor> {
            // Holds the first load until the test releases it. If a selection waited for the
            // running load, release.set_value() could not be reached in time, this wait would run
            // out after 2 seconds, and the flag would record it.
            if (info.name == "Tape" && released.wait_for(2s) != std::future_status::ready) heldTooLong = true;
            return std::make_shared<SilentEffect>();
        });
    const auto effect = [](std::uint32_t code, const char* name) {
        return AUv3EffectInfo{AUv3EffectInfo::identifier(1635083896, code, 1), name, "Tests", "1", 1635083896, code, 1,
                              false};
    };
    int messages = 0;
    // Counts how often the status is published, so a message from a superseded selection shows up
    // even if a later one has replaced its text.
    const auto connection = model.persistentStatusTimestamp.changed.connect([&](const auto&) { ++messages; });
    model.selectMasterAUv3Effect(effect(1, "Tape"));
    model.selectMasterAUv3Effect(effect(2, "Reverb"));
    model.selectMasterAUv3Effect(effect(3, "Chorus"));
    // Released only after all three selections are made, so the second and third surely arrive
    // during the first load.
    release.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!model.activeAUv3Effect.get() && std::chrono::steady_clock::now() < deadline) {
        rig.settle();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(heldTooLong) << "a selection waited for the running load";
    EXPECT_EQ(model.activeAUv3Effect.get(), effect(3, "Chorus"));
    EXPECT_EQ(model.toastMessage.get(), "Loaded LV2: Chorus");
    EXPECT_EQ(messages, 1) << "the superseded selections say nothing";
    model.persistentStatusTimestamp.changed.disconnect(connection);
}

TEST(StudioEffects, ALoadEndingLeavesTheTransportAsThePersonLeftIt) {
    struct SilentEffect final : LiveEffectProcessor {
        void process(float*, float*, std::size_t) noexcept override {}
    };
    const auto effect = [](std::uint32_t code, const char* name) {
        return AUv3EffectInfo{AUv3EffectInfo::identifier(1635083896, code, 1), name, "Tests", "1", 1635083896, code, 1,
                              false};
    };
    enum class Meanwhile { nothing, stop, seek, play, bypass };
    for (const Meanwhile meanwhile :
         {Meanwhile::nothing, Meanwhile::stop, Meanwhile::seek, Meanwhile::play, Meanwhile::bypass}) {
        // The trace shows the case as a number: 0 nothing, 1 stop, 2 seek, 3 play, 4 bypass.
        SCOPED_TRACE(static_cast<int>(meanwhile));
        StudioRig rig;
        rig.writeAutosave(projectLasting(rig, 4));
        auto& model = rig.start();
        rig.settle();
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        // The factory takes its own copy of the future. The rig holds the engine and is declared
        // first, so it outlives the future declared in this loop.
        model.audioEngine().setEffectFactory(
            [released](const AUv3EffectInfo& info, double, std::size_t) -> std::shared_ptr<LiveEffectProcessor> {
                if (info.name == "Tape") released.wait_for(5s);
                return std::make_shared<SilentEffect>();
            });
        model.play();
        rig.runTransport(0.5);
        // The load ends playback; the second selection is made while it runs.
        model.selectMasterAUv3Effect(effect(1, "Tape"));
        rig.runTransport(1.0 / 60);
        EXPECT_FALSE(model.isPlaying.get());
        if (meanwhile == Meanwhile::stop) model.stop();
        if (meanwhile == Meanwhile::seek) model.seek(2.0);
        // Removing the effect completes at once, and is the newest selection then.
        if (meanwhile == Meanwhile::bypass) model.selectMasterAUv3Effect(std::nullopt);
        else model.selectMasterAUv3Effect(effect(2, "Reverb"));
        // Played again while both loads run: their ends must not stop it.
        if (meanwhile == Meanwhile::play) model.play();
        // Taken after the person's action, so it is the position each case has to keep: 0 after a
        // stop, 2 after the seek, otherwise where playback ended. No transport step follows, so it
        // holds for the play case too.
        const double stoodAt = model.playheadTime.get();
        if (meanwhile == Meanwhile::seek) {
            EXPECT_DOUBLE_EQ(stoodAt, 2.0);
        }
        if (meanwhile == Meanwhile::stop) {
            EXPECT_DOUBLE_EQ(stoodAt, 0.0);
        }
        release.set_value();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // A bypass never gives an active effect, so there is nothing to wait for and the loop is
        // skipped.
        const auto loaded = [&] { return meanwhile == Meanwhile::bypass || model.activeAUv3Effect.get(); };
        while (!loaded() && std::chrono::steady_clock::now() < deadline) {
            rig.settle();
            std::this_thread::sleep_for(2ms);
        }
        // The superseded load must not touch the transport when it ends either.
        for (int turn = 0; turn < 20; ++turn) {
            // Twenty turns give the held load at least 40 ms of real time to finish and post its
            // result. The checks below would prove little if it were still running.
            rig.settle();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_EQ(model.activeAUv3Effect.get(),
                  meanwhile == Meanwhile::bypass ? std::nullopt : std::optional(effect(2, "Reverb")));
        EXPECT_EQ(model.isPlaying.get(), meanwhile == Meanwhile::play);
        // The model and the engine must agree in each case, whichever of the two was changed
        // first.
        EXPECT_EQ(model.audioEngine().isPlaying(), model.isPlaying.get());
        EXPECT_DOUBLE_EQ(model.playheadTime.get(), stoodAt);
    }
}

TEST(StudioChapters, ExportsFilesAndCopiesListsToTheClipboard) {
    StudioRig rig;
    auto project = projectLasting(rig, 2, "Season 2/Ep 1");
    project.chapters.push_back(ChapterMarker(ZarnUUID::random(), "Guest", 65, ""));
    project.chapters.push_back(ChapterMarker(ZarnUUID::random(), "Outro", 90, ""));
    rig.writeAutosave(project);
    auto& model = rig.start();

    model.copyYouTubeChaptersToClipboard();
    // Only Guest and Outro were added above; the Intro at zero is already there. Times are written
    // as minutes and seconds, so 65 seconds gives 01:05 and 90 gives 01:30.
    EXPECT_EQ(rig.clipboard->contents, "00:00 Intro\n01:05 Guest\n01:30 Outro");
    EXPECT_EQ(model.toastMessage.get(), "Copied YouTube chapter list to clipboard");
    model.copyFFMetadataChapters();
    EXPECT_TRUE(rig.clipboard->contents->starts_with(";FFMETADATA1\n"));
    EXPECT_EQ(model.toastMessage.get(), "Copied FFMETADATA1 chapters (3 chapter(s))");

    model.exportChaptersToFolder();
    EXPECT_EQ(rig.dialogs->prompts.back(), "Export Chapters");
    EXPECT_TRUE(rig.revealed.empty()) << "a cancelled panel";
    rig.dialogs->folder = rig.folder / "Chapters";
    model.exportChaptersToFolder();
    // The slash in the project name becomes a hyphen here as well. Kept as it is, it would point
    // into a folder called "Season 2".
    EXPECT_TRUE(std::filesystem::exists(rig.folder / "Chapters" / "Season 2-Ep 1.chapters.txt"));
    EXPECT_EQ(rig.revealed.at(0).size(), 2u);
    EXPECT_EQ(model.toastMessage.get(), "Exported .chapters.txt & .chapters.json");

    // Walks a copy of the list, because removeChapter() changes the one in the project and would
    // invalidate the iteration.
    for (const auto& chapter : std::vector(model.project.get().chapters)) model.removeChapter(chapter.id);
    model.exportChaptersToFolder();
    EXPECT_EQ(model.toastMessage.get(), "No chapters to export.");
    model.copyYouTubeChaptersToClipboard();
    // With no chapters the export is refused, but copying still goes ahead and leaves an empty
    // text on the clipboard in place of the old one.
    EXPECT_EQ(rig.clipboard->contents, "");
    EXPECT_EQ(model.toastMessage.get(), "Copied YouTube chapter list to clipboard");
}

TEST(StudioProjectFiles, SaveAsProposesTheNameAndOpeningReplacesProjectAndHistory) {
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 4));
    auto& model = rig.start();
    model.saveProjectAs();
    EXPECT_EQ(rig.dialogs->lastSaveRequest->proposedName, "Show.sorvik.json");
    EXPECT_TRUE(rig.dialogs->lastSaveRequest->jsonOnly);
    const auto file = rig.folder / "Show.sorvik.json";
    rig.dialogs->saveLocation = file;
    model.saveProjectAs();
    // Saves over the file just written, so an existing project file must be replaced without an
    // error.
    model.saveProjectAs();
    EXPECT_EQ(model.toastMessage.get(), "Saved project: Show.sorvik.json");

    auto other = projectLasting(rig, 1, "Other");
    rig.store->saveProject(other, rig.folder / "Other.sorvik.json");
    // Valid JSON, but the name is a number where text is expected, so the failure comes from
    // reading the project and not from parsing.
    sorvik::test::writeFile(rig.folder / "broken.json", "{\"name\": 1}");
    // The new track gives the history something to undo, and playing and seeking give the
    // transport a state. The failed open must keep all of it, and the successful one must clear
    // it.
    model.addTrack();
    model.play();
    model.seek(1);

    rig.dialogs->projectFile = rig.folder / "broken.json";
    model.openProjectPanel();
    EXPECT_TRUE(model.toastIsError.get());
    EXPECT_EQ(model.project.get().name, "Show");
    EXPECT_TRUE(model.undoManager().canUndo());
    EXPECT_TRUE(model.isPlaying.get());

    rig.dialogs->projectFile = rig.folder / "Other.sorvik.json";
    model.openProjectPanel();
    EXPECT_EQ(model.project.get().name, "Other");
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_EQ(model.playheadTime.get(), 0);
    EXPECT_FALSE(model.undoManager().canUndo());
    EXPECT_EQ(model.selectedClipID.get(), other.tracks[0].clips[0].id);
    EXPECT_EQ(model.toastMessage.get(), "Opened project: Other");
    // The history was emptied by the open, so this undo has nothing to do. It must not bring back
    // the project that was open before.
    model.undo();
    EXPECT_EQ(model.project.get().name, "Other");
}

TEST(StudioEffects, AFailedInsertShowsWhyAndPublishesWhatTheEngineHolds) {
    StudioRig rig;
    auto& model = rig.start();
    const AUv3EffectInfo unknown{"1635083896-7-7", "Ghost", "Nobody", "1", 1635083896, 7, 7, true};
    model.selectMasterAUv3Effect(unknown);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for a toast and not for an active effect, since a failed load never gives one.
    while (!model.toastMessage.get() && std::chrono::steady_clock::now() < deadline) {
        rig.settle();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(model.toastIsError.get());
    // The model must show what the engine really holds, not what was asked for. The next line adds
    // that this is nothing.
    EXPECT_EQ(model.activeAUv3Effect.get(), model.audioEngine().activeAUv3Info());
    EXPECT_EQ(model.activeAUv3Effect.get(), std::nullopt);
}
