// Import, waveforms, the silence scan and the debounced loudness analysis.
#include "StudioTestRig.hpp"

#include <gtest/gtest.h>

#include "Support/TestSupport.hpp"
#include "SorvikCore/Support/AudioTestSignals.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::StudioRig;
using Priority = SorvikBackgroundWorkers::Priority;

// Five paths that fail for different reasons go through one model in turn. Each has to end in an
// error toast while the project and the undo history stay as they were. The snapshot is taken once
// before the loop, so anything a refused file left behind would also fail the cases after it.
TEST(StudioImport, RefusesWhatIsNoUsableAudioFileAndChangesNothing) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    // A tone of 10 ms is still refused as empty. The test of a file just over the limit imports
    // one of 11 ms, so the two together pin the shortest length accepted.
    const auto tooShort = rig.writeTone("blip.wav", 0.01);
    const auto notAudio = rig.folder / "notes.wav";
    sorvik::test::writeFile(notAudio, "plain text, not audio");
    const auto unreadable = rig.folder / "take.wav";
    sorvik::test::writeFile(unreadable, "RIFF\x24\x00\x00\x00WAVEfmt broken");

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const std::vector<Case> cases{
        {rig.folder / "missing.wav", "File not found: missing.wav"},
        {"relative/take.wav", "File not found: take.wav"},
        {tooShort, "Audio file is empty."},
        {notAudio, "Cannot import notes.wav: it is not in a format Sorvik reads (WAV, AIFF, MP3, M4A, FLAC, Ogg Vorbis "
                   "and Opus)."},
        // A format recognised, but damaged: the reader's own words.
        {unreadable, ""},
    };
    const SorvikProject before = model.project.get();
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.path.string());
        model.importAudioFile(refused.path);
        // The refusal may only arrive once the workers and the main-thread queue have run, so the
        // toast is read after settling.
        rig.settle();
        ASSERT_TRUE(model.toastMessage.get().has_value());
        EXPECT_TRUE(model.toastIsError.get());
        // A case may leave its wording open; it must still have shown an error toast by this
        // point.
        if (!refused.message.empty()) {
            EXPECT_EQ(*model.toastMessage.get(), refused.message);
        }
        EXPECT_EQ(model.project.get(), before);
        EXPECT_FALSE(model.undoManager().canUndo());
    }
    // The search covers the whole run, not one case: a single matching entry among the 50 asked
    // for is enough. Only the prefix is compared, because the words after it depend on what went
    // wrong.
    bool logged = false;
    for (const auto& entry : model.logger()->recentEntries(50, ZarnLogLevel::error))
        logged = logged || entry.message.starts_with("Import failed: ");
    EXPECT_TRUE(logged) << "an unreadable file is logged";
}

// A format that is recognised but not read gets a message of its own, naming the format, whereas a
// file of plain text only gets the general refusal. The second half shows that Ogg Vorbis and Opus
// are really imported, as the message promises.
TEST(StudioImport, AFileInAFormatThatIsNotReadSaysSoAndNamesTheFormatsReadInBothLanguages) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    // One tone is the source of all three encoded files, so they differ in format and not in
    // content. The encoders are asked for by name, so the ffmpeg in use must have been built with
    // them.
    const auto tone = rig.writeTone("tone.wav", 1);
    const auto wavPack = rig.folder / "interview.wv";
    audio_test::ffmpegEncode(tone, wavPack, {"-c:a", "wavpack"});
    const auto vorbis = rig.folder / "guest.ogg";
    audio_test::ffmpegEncode(tone, vorbis, {"-c:a", "libvorbis"});
    const auto opus = rig.folder / "guest.opus";
    audio_test::ffmpegEncode(tone, opus, {"-c:a", "libopus"});

    const SorvikProject before = model.project.get();
    model.importAudioFile(wavPack);
    rig.settle();
    EXPECT_TRUE(model.toastIsError.get());
    EXPECT_EQ(model.toastMessage.get(), "Cannot import interview.wv: WavPack files are not read. Sorvik reads WAV, AIFF, "
                                        "MP3, M4A, FLAC, Ogg Vorbis and Opus.");
    // No second import happens here. The toast already on show has to change its language when the
    // setting does, so it cannot be kept as finished text.
    model.updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::tr; });
    EXPECT_EQ(model.toastMessage.get(), "interview.wv içe aktarılamıyor: WavPack dosyaları okunmuyor. Sorvik'in okuduğu "
                                        "biçimler: WAV, AIFF, MP3, M4A, FLAC, Ogg Vorbis ve Opus.");
    model.updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::en; });
    EXPECT_EQ(model.project.get(), before);
    // The log line is worded apart from the toast: it leaves out the file name. It is compared
    // whole and after the switch to Turkish and back, so the entry has to be in English.
    bool logged = false;
    for (const auto& entry : model.logger()->recentEntries(50, ZarnLogLevel::error))
        logged = logged || entry.message == "Import failed: WavPack files are not read; the formats read are WAV, AIFF, "
                                            "MP3, M4A, FLAC, Ogg Vorbis and Opus.";
    EXPECT_TRUE(logged);

    // What web recorders and call tools hand out is placed like any other file.
    for (const auto& file : {vorbis, opus}) {
        model.importAudioFile(file);
        rig.settle();
        EXPECT_EQ(model.toastMessage.get(), "Imported \"guest\" (1.0s)") << file;
        EXPECT_FALSE(model.toastIsError.get());
        // The new clip is looked up through the selection, which an import moves to the clip it
        // placed. Without this flag the loops would pass even if no clip matched and the checks
        // inside never ran.
        bool placed = false;
        for (const auto& track : model.project.get().tracks) {
            for (const auto& clip : track.clips) {
                if (clip.id != model.selectedClipID.get()) continue;
                placed = true;
                EXPECT_EQ(clip.sourcePath, file.string());
                // The comparison allows for rounding only. Padding that a lossy encoder adds to
                // fill its last packet must therefore not lengthen the clip.
                EXPECT_DOUBLE_EQ(clip.duration, 1.0) << file;
            }
        }
        EXPECT_TRUE(placed) << file;
    }
}

// Paths the project file could not hold are tried through three ways in: a direct import, the file
// panel and a suite command. Each must refuse before the project changes, since a stored path that
// cannot be written would make later saves fail. The last lines check that an ordinary import
// still reaches the disk.
TEST(StudioImport, WhatTheProjectCouldNotStoreIsRefusedWhereItEntersAndSavingGoesOn) {
    StudioRig rig;
    const auto good = rig.writeTone("good.wav", 1);
    // The byte 0xFF never occurs in valid UTF-8. The recording itself is good, so its name is the
    // one thing that can be refused. The escape ends at the x, which is no hex digit.
    const auto notUTF8 = rig.writeTone("n\xFFx.wav", 1);
    // A track that already ends where no render reaches.
    auto project = projectWithTracks({{AudioClip::stored(ZarnUUID::random(), "far", good.string(), 0, 1, 1, 1e308, 0, 0,
                                                         0, 1, 0)},
                                      {}});
    // The autosave has to be on disk before the model starts, because the start loads the project
    // from it. The track IDs taken from the local copy then also name the tracks in the model.
    rig.writeAutosave(project);
    auto& model = rig.start();
    rig.settle();
    const ZarnUUID farTrack = project.tracks[0].id;

    using Entry = std::function<void(const std::string& path)>;
    // The direct import names the empty second track, so a refusal cannot come from the first
    // track's far end.
    const Entry imported = [&](const std::string& path) { model.importAudioFile(path, project.tracks[1].id); };
    const Entry chosen = [&](const std::string& path) {
        model.selectedTrackID.set(project.tracks[1].id);
        rig.dialogs->audioFiles = {path};
        model.openImportFilePanel();
    };
    const Entry commanded = [&](const std::string& path) {
        model.handleSuiteCommand(ZarnSuiteCommandEnvelope::make(ZarnSuiteCommandKind::sorvikOpenAudioFile,
                                                                ZarnSuiteApp::memrook, ZarnSuiteApp::sorvik, std::nullopt,
                                                                std::nullopt, path));
    };
    // The NUL is added with an explicit length, since a literal would end at it. Up to the NUL the
    // path names a file that exists, so code that treats it as a C string would find good.wav.
    // Read as a whole, its last component is "evil name", which is the name the toast must show.
    const std::string nulPath = good.string() + std::string(1, '\0') + "/../../evil name";
    struct Case {
        const char* entry;
        const Entry* enter;
        std::string path;
        std::string message;
    };
    // EF BF BD is the replacement character U+FFFD in UTF-8. It takes the place of the one invalid
    // byte, so the message is valid text even though the file name is not.
    const std::string utf8Refusal = "Cannot import n\xEF\xBF\xBDx.wav: the project can only store file paths in UTF-8.";
    const std::vector<Case> cases{
        {"import", &imported, notUTF8.string(), utf8Refusal},
        {"panel", &chosen, notUTF8.string(), utf8Refusal},
        {"suite", &commanded, notUTF8.string(), utf8Refusal},
        {"suite", &commanded, nulPath, "Cannot import evil name: its path holds a NUL character."},
        {"import", &imported, nulPath, "Cannot import evil name: its path holds a NUL character."},
    };
    const SorvikProject before = model.project.get();
    for (const Case& refused : cases) {
        SCOPED_TRACE(std::string(refused.entry) + " " + refused.message);
        (*refused.enter)(refused.path);
        // Nothing is settled between the entry and this check. With no import waiting ahead of it,
        // such a path has to be refused inside the call itself, before a worker or the main-thread
        // queue runs.
        EXPECT_EQ(model.toastMessage.get(), refused.message);
        EXPECT_TRUE(model.toastIsError.get());
        EXPECT_EQ(model.project.get(), before);
        EXPECT_FALSE(model.undoManager().canUndo());
    }
    // The file is good this time, but the place is not: the track's clip sits at 1e308 seconds, so
    // a clip appended after it would pass the limit. This refusal is checked after settling,
    // unlike those above.
    model.importAudioFile(good, farTrack);
    rig.settle();
    EXPECT_EQ(model.toastMessage.get(), "Cannot place \"good\": it would end past the timeline's limit.");
    EXPECT_EQ(model.project.get(), before);
    model.updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::tr; });
    EXPECT_EQ(model.toastMessage.get(), "\"good\" yerleştirilemiyor: zaman çizelgesinin sınırını aşardı.");
    // A refusal raised while Turkish is set must appear in Turkish straight away, not just after a
    // later change of language.
    model.importAudioFile(notUTF8);
    EXPECT_EQ(model.toastMessage.get(), "n\xEF\xBF\xBDx.wav içe aktarılamıyor: proje yalnızca UTF-8 dosya yollarını saklayabilir.");
    model.updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::en; });

    model.importAudioFile(good, project.tracks[1].id);
    rig.settle();
    EXPECT_FALSE(model.autosaveFailure.get()) << "the project still saves";
    // The project is read back from the store and compared as JSON with the one in memory, so an
    // autosave that was skipped or cut short would show up here as well as in the failure flag.
    EXPECT_EQ(rig.store->loadProject().toJSON(), model.project.get().toJSON());
}

// The success path from end to end: the clip is placed, named after the file without its
// extension, selected, announced, given a waveform and saved.
TEST(StudioImport, AFileJustOverTheLimitIsPlacedSelectedAndAnnounced) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    const auto file = rig.writeTone("Interview.wav", 2.5);
    // Both imports are queued before anything settles. The short one goes first, so the second
    // clip has to start at 0 + 0.011 s, which also shows that the 11 ms file took up its real
    // length.
    model.importAudioFile(rig.writeTone("tick.wav", 0.011));
    model.importAudioFile(file);
    rig.settle();

    const AudioTrack& host = model.project.get().tracks[0];
    ASSERT_EQ(host.clips.size(), 2u);
    const AudioClip& clip = host.clips[1];
    EXPECT_EQ(clip.name, "Interview");
    EXPECT_EQ(clip.sourcePath, file.string());
    EXPECT_NEAR(clip.timelineStart, 0.011, 1e-9) << "at the end of the armed track";
    EXPECT_NEAR(clip.duration, 2.5, 1e-9);
    EXPECT_EQ(model.selectedClipID.get(), clip.id);
    EXPECT_EQ(model.selectedTrackID.get(), host.id);
    EXPECT_EQ(model.toastMessage.get(), "Imported \"Interview\" (2.5s)");
    // Waveforms are kept by source path, while detected silences are kept by clip ID. Several
    // clips cut from one file can therefore share a waveform.
    EXPECT_TRUE(model.waveforms.get().contains(file.string()));
    EXPECT_TRUE(model.detectedSilences.get().empty()) << "an import does not scan";
    EXPECT_EQ(rig.store->loadProject().toJSON(), model.project.get().toJSON());
}

// The order of choice is the track asked for, then the armed one, then a new track if the project
// has none.
TEST(StudioImport, ChoosesTheTrackInOrderAndCreatesOneWhenThereIsNone) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 1);
    auto project = projectWithTracks({{}, {}});
    // The second track is armed instead of the first, so that falling back to the armed track
    // cannot be mistaken for falling back to the first.
    project.tracks[0].isArmedForRecord = false;
    project.tracks[1].isArmedForRecord = true;
    rig.writeAutosave(project);
    auto& model = rig.start();

    model.importAudioFile(file, ZarnUUID::random());
    rig.settle();
    EXPECT_EQ(model.project.get().tracks[1].clips.size(), 1u) << "an unknown track gives the armed one";
    model.importAudioFile(file, project.tracks[0].id);
    rig.settle();
    EXPECT_EQ(model.project.get().tracks[0].clips.size(), 1u);
    // The same file goes into the same track again. The clip already there runs from 0 to 1 s, so
    // the new one has to start at 1.0.
    model.importAudioFile(file, project.tracks[0].id);
    rig.settle();
    EXPECT_DOUBLE_EQ(model.project.get().tracks[0].clips[1].timelineStart, 1.0);

    // The second half needs a project without tracks. The new autosave is written, the running
    // model let go and another one started to load it. The earlier reference must not be used
    // after the reset.
    rig.writeAutosave(projectWithTracks({}));
    rig.model.reset();
    auto& empty = rig.start();
    empty.importAudioFile(file);
    rig.settle();
    ASSERT_EQ(empty.project.get().tracks.size(), 1u);
    EXPECT_EQ(empty.project.get().tracks[0].clips.at(0).timelineStart, 0);
    EXPECT_EQ(empty.selectedTrackID.get(), empty.project.get().tracks[0].id);
    // Making the track is not part of the undo step: undo takes the clip away and leaves the
    // track, now empty.
    empty.undo();
    ASSERT_EQ(empty.project.get().tracks.size(), 1u) << "undo keeps the new track";
    EXPECT_TRUE(empty.project.get().tracks[0].clips.empty());
}

// The second track is selected so that a fallback to the first would be noticed. The selection is
// left alone here, so both files share a track. The later panel test changes it between two files
// and shows that the target is read when each one is placed.
TEST(StudioImport, ThePanelImportsEachFileIntoTheTrackTheFirstOneChose) {
    StudioRig rig;
    auto& model = rig.start();
    const auto second = model.project.get().tracks[1].id;
    model.selectedTrackID.set(second);
    rig.dialogs->audioFiles = {rig.writeTone("a.wav", 1), rig.writeTone("b.wav", 1)};
    model.openImportFilePanel();
    rig.settle();
    EXPECT_EQ(model.project.get().tracks[1].clips.size(), 2u);
    EXPECT_EQ(rig.dialogs->prompts.back(), "Import Audio Files into Sorvik");
}

// The files are inspected on the workers, which the test runs in the reverse order: the main
// thread opens none of them, and they are still placed and announced in the order given.
TEST(StudioImport, FilesAreInspectedOffTheMainThreadAndPlacedInTheOrderGiven) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    // The target is passed with each call, so the selection, which moves as clips are placed, has
    // no say in where the files go.
    const ZarnUUID host = model.project.get().tracks[0].id;
    std::vector<std::string> toasts;
    // Each toast shown is recorded in order. An empty value means that no toast is on show and is
    // skipped.
    model.toastMessage.changed.connect([&](const std::optional<std::string>& shown) {
        if (shown) toasts.push_back(*shown);
    });
    // Good and missing files alternate on purpose. A refusal needs no decoding and could easily
    // overtake the import before it.
    const std::vector<std::filesystem::path> files{rig.writeTone("one.wav", 1), rig.folder / "gone.wav",
                                                   rig.writeTone("two.wav", 2), "relative.wav",
                                                   rig.writeTone("three.wav", 1.5)};
    const SorvikProject before = model.project.get();
    for (const auto& file : files) model.importAudioFile(file, host);
    EXPECT_EQ(model.project.get(), before) << "nothing is opened or placed before the workers ran";
    EXPECT_TRUE(toasts.empty()) << "a later refusal waits for the imports before it";
    // Files that will turn out to be missing are counted as well: all five hold a place in the
    // order until their turn comes.
    EXPECT_EQ(model.pendingImportCount(), files.size());

    // The last file's inspection comes back first: it waits for the ones before it.
    ASSERT_TRUE(rig.workers->runNewest());
    // An inspection has two stages: a worker runs it, then its result is handled on the main
    // thread when the executor runs. Running the worker alone would not show whether an early
    // result is held back.
    rig.executor->runPending();
    EXPECT_EQ(model.project.get(), before);
    while (rig.workers->runNewest()) rig.executor->runPending();
    rig.settle();

    const std::vector<std::string> expected{"Imported \"one\" (1.0s)", "File not found: gone.wav",
                                            "Imported \"two\" (2.0s)", "File not found: relative.wav",
                                            "Imported \"three\" (1.5s)"};
    EXPECT_EQ(toasts, expected);
    const AudioTrack& track = model.project.get().tracks[0];
    ASSERT_EQ(track.clips.size(), 3u);
    // The starts add up the lengths before them: 0, then 0 + 1 = 1, then 1 + 2 = 3. The two
    // missing files take up no room on the timeline.
    const std::vector<std::pair<std::string, double>> placed{{"one", 0}, {"two", 1}, {"three", 3}};
    for (std::size_t index = 0; index < placed.size(); ++index) {
        EXPECT_EQ(track.clips[index].name, placed[index].first);
        EXPECT_NEAR(track.clips[index].timelineStart, placed[index].second, 1e-9);
    }
    EXPECT_EQ(model.selectedClipID.get(), track.clips[2].id);
    EXPECT_EQ(model.pendingImportCount(), 0u);
    // One undo step per file, as before.
    model.undo();
    EXPECT_EQ(model.project.get().tracks[0].clips.size(), 2u);
}

// Inspections that come back together are placed one file a turn: what waits behind them on
// the main thread (a hand-over's next message, a click) runs before the second file is placed.
TEST(StudioImport, InspectionsThatComeBackTogetherArePlacedOneFileATurn) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    const ZarnUUID host = model.project.get().tracks[0].id;
    // Counts are taken relative to what the track holds at the start, so the test does not depend
    // on the contents of a new project.
    const std::size_t clipsBefore = model.project.get().tracks[0].clips.size();
    std::vector<std::filesystem::path> files;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) files.push_back(rig.writeTone(name, 1));
    for (const auto& file : files) model.importAudioFile(file, host);
    // The workers are emptied while the executor stands still, so all four results are waiting on
    // the main thread at once.
    while (rig.workers->runOldest()) {
    }
    std::optional<std::size_t> placedBeforeWaiting;
    // This probe is posted behind the four results. If one turn placed them all it would see 4 new
    // clips. At most 1 is allowed, so the placing of later files has to be queued again, behind
    // what is already waiting.
    rig.executor->post([&] { placedBeforeWaiting = model.project.get().tracks[0].clips.size() - clipsBefore; });
    rig.executor->runPending();
    // An empty value would mean that the probe never ran, and the comparison below would then say
    // nothing.
    ASSERT_TRUE(placedBeforeWaiting);
    EXPECT_LE(*placedBeforeWaiting, 1u);
    rig.settle();
    const auto& clips = model.project.get().tracks[0].clips;
    ASSERT_EQ(clips.size(), clipsBefore + files.size());
    for (std::size_t index = 0; index < files.size(); ++index)
        EXPECT_EQ(clips[clipsBefore + index].sourcePath, files[index].string());
}

TEST(StudioImport, ThePanelFollowsTheTrackSelectedWhenEachFileIsPlaced) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    const auto first = model.project.get().tracks[0].id;
    const auto second = model.project.get().tracks[1].id;
    model.selectedTrackID.set(second);
    rig.dialogs->audioFiles = {rig.writeTone("a.wav", 1), rig.writeTone("b.wav", 1), rig.writeTone("c.wav", 1)};
    model.openImportFilePanel();
    // One inspection is run and delivered by itself, so that the first file is already in the
    // second track while b and c are still pending.
    ASSERT_TRUE(rig.workers->runOldest());
    rig.executor->runPending();
    ASSERT_EQ(model.project.get().tracks[1].clips.size(), 1u);
    // The person picks the other track while the rest are still on their way.
    model.selectedTrackID.set(first);
    rig.settle();
    EXPECT_EQ(model.project.get().tracks[1].clips.size(), 1u);
    const auto& firstClips = model.project.get().tracks[0].clips;
    // The last two clips are checked, not the first two, so clips the track may already hold do no
    // harm. Finding b before c also shows that the order survived the change of track.
    ASSERT_GE(firstClips.size(), 2u);
    EXPECT_EQ(firstClips[firstClips.size() - 2].name, "b");
    EXPECT_EQ(firstClips.back().name, "c");
}

// Quitting has to drop imports at each stage they can be in, because a clip placed after the final
// save would never reach the disk.
TEST(StudioImport, QuittingDropsTheImportsStillOnTheirWay) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    const auto file = rig.writeTone("voice.wav", 1);
    for (int index = 0; index < 3; ++index) model.importAudioFile(file);
    // One inspection has run but its result is undelivered, and the other imports are still
    // waiting when the studio quits. Both kinds have to be dropped.
    ASSERT_TRUE(rig.workers->runOldest());
    model.prepareForTermination();
    const SorvikProject atQuit = model.project.get();
    rig.settle();
    EXPECT_EQ(model.project.get(), atQuit) << "nothing is placed after the final save";
    EXPECT_EQ(model.pendingImportCount(), 0u);
    // An import asked for after quitting is turned away on entry: it is not counted as pending and
    // gives the workers no job.
    model.importAudioFile(file);
    EXPECT_EQ(model.pendingImportCount(), 0u);
    EXPECT_EQ(rig.workers->queuedCount(), 0u);
}

TEST(StudioWaveforms, EachSourceIsBuiltOnceAndKept) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 1);
    auto& model = rig.start();
    // Two imports and a refresh ask for the same source before a worker has run. A request has to
    // take account of a build still on its way, not just of a finished waveform.
    model.importAudioFile(file);
    model.importAudioFile(file);
    model.refreshAllWaveformsAndLoudness();
    rig.settle();
    // The map's value is a handle used through ->. Comparing it again after a third import shows
    // whether the entry was replaced by another build.
    const auto built = model.waveforms.get().at(file.string());
    model.importAudioFile(file);
    rig.settle();
    EXPECT_EQ(model.waveforms.get().at(file.string()), built) << "never rebuilt";
    EXPECT_NEAR(built->duration(), 1.0, 1e-9);
}

// The pause is 160 ms and starts over with each edit. The edits come at 0 and 100 ms, so the
// render is due at 260 ms. The check at 259 ms finds none and the next millisecond starts it. A
// pause that did not start over would have fired at 160 ms.
TEST(StudioAnalysis, TwoEditsWithinThePauseGiveOneMeasurementOfTheLatterProject) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 2);
    rig.writeAutosave(projectWithTracks({{clipOver(file, 2, 0)}, {}}));
    auto& model = rig.start();
    rig.advance(1s);
    // The start-up analysis is let finish first, and the count of utility jobs is taken as a
    // baseline. An analysis shows up as one more job at that priority.
    const auto renders = rig.workers->submittedCount(Priority::utility);
    int published = 0;
    model.masterLoudness.changed.connect([&](const LoudnessMeasurement&) { ++published; });

    const auto trackID = model.project.get().tracks[0].id;
    model.setTrackVolume(trackID, 0.5);
    // The second track has no clips, so muting it does not change the sound, and the second toggle
    // undoes the first. What sets the two edits apart in the measurement is the volume, 0.5 or
    // 0.25.
    model.toggleMute(model.project.get().tracks[1].id);
    rig.advance(100ms);
    model.setTrackVolume(trackID, 0.25);
    model.toggleMute(model.project.get().tracks[1].id);
    rig.advance(159ms);
    EXPECT_EQ(rig.workers->submittedCount(Priority::utility), renders) << "still within the pause";
    rig.advance(1ms);
    EXPECT_EQ(rig.workers->submittedCount(Priority::utility), renders + 1);
    EXPECT_EQ(published, 1);
    // The expected value is rendered here from the project as it now stands. A measurement of the
    // project after the first edit, at volume 0.5, would not match.
    const auto expected = AudioDSPEngine::measureLoudness(
        SorvikExportEngine::renderTimelineToBuffer(model.project.get(), 48000, true));
    EXPECT_EQ(model.masterLoudness.get(), expected);
}

// The project runs at 96 kHz, yet the expected value comes from a render at 48 kHz. Equality is
// exact, so measuring at the project's own rate would be noticed.
TEST(StudioAnalysis, RendersAtMost48kHzAndKeepsTheValueWhenNothingIsAudible) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 1, {}, 96000);
    rig.writeAutosave(projectWithTracks({{clipOver(file, 1, 0)}}, 96000));
    auto& model = rig.start();
    rig.advance(200ms);
    const auto expected =
        AudioDSPEngine::measureLoudness(SorvikExportEngine::renderTimelineToBuffer(model.project.get(), 48000, true));
    EXPECT_EQ(model.masterLoudness.get(), expected);

    model.toggleMute(model.project.get().tracks[0].id);
    rig.advance(200ms);
    EXPECT_EQ(model.masterLoudness.get(), expected) << "a render of nothing audible publishes nothing";
}

TEST(StudioAnalysis, ATimelineOfAtMostTwentyMillisecondsIsSilentAtOnce) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 1);
    rig.writeAutosave(projectWithTracks({{clipOver(file, 1, 0)}}));
    auto& model = rig.start();
    // The loudness has to be something other than silence first, or the later check would pass
    // without anything having changed.
    rig.advance(200ms);
    ASSERT_NE(model.masterLoudness.get(), SorvikStudioViewModel::silentMeasurement());

    const auto renders = rig.workers->submittedCount(Priority::utility);
    model.selectedClipID.set(model.project.get().tracks[0].clips[0].id);
    model.deleteSelectedClip(false);
    model.removeChapter(model.project.get().chapters.at(0).id);
    // Time has not been advanced since the deletions, so the silent value must be set at once and
    // not after the pause. The second that follows shows that no render was left waiting either.
    EXPECT_EQ(model.masterLoudness.get(), SorvikStudioViewModel::silentMeasurement());
    rig.advance(1s);
    EXPECT_EQ(rig.workers->submittedCount(Priority::utility), renders);
}

TEST(StudioAnalysis, AnAnalysisOvertakenByANewerOneNeverPublishes) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 2);
    rig.writeAutosave(projectWithTracks({{clipOver(file, 2, 0)}}));
    auto& model = rig.start();
    rig.advance(1s);
    const auto loud = model.masterLoudness.get();

    const auto trackID = model.project.get().tracks[0].id;
    model.setTrackVolume(trackID, 0.1);
    model.scheduleAnalysisRefresh();
    // Advancing the executor moves the clock without running the workers, unlike advancing the
    // rig. The render is now queued but not done, which lets the test choose when it runs and when
    // its result is delivered.
    rig.executor->advance(160ms);
    ASSERT_EQ(rig.workers->runAll(), 1u) << "the quiet mix measured, its result on the way";
    model.setTrackVolume(trackID, 1);
    // The newer analysis has only been scheduled and its pause has not passed. That alone must
    // make the older result void, which is why the delivery on the next line may not change the
    // loudness.
    model.scheduleAnalysisRefresh();
    rig.executor->runPending();
    EXPECT_EQ(model.masterLoudness.get(), loud) << "the older result arrived after the newer start";
    // The volume is back at 1, so the newer measurement gives the starting value again. A
    // published result of the 0.1 mix would have shown up as a different one.
    rig.advance(160ms);
    EXPECT_EQ(model.masterLoudness.get(), loud);
}

TEST(StudioSilenceScan, AStaleScanNeverOverwritesANewerOne) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 4, {{1.0, 2.5}});
    rig.writeAutosave(projectWithTracks({{clipOver(file, 4, 0)}}));
    auto& model = rig.start();
    rig.settle();
    ASSERT_EQ(model.totalDetectedSilenceCount(), 1);

    // Only the newest scan asks for silences longer than the gap, so it alone finds nothing.
    model.updateSilenceConfig([](SilenceDetectionConfig& config) { config.minSilenceDuration = 0.3; });
    // The gap from 1.0 to 2.5 s is 1.5 s long. Minimums of 0.3 and 0.6 find it and a minimum of 5
    // does not, so a count of 1 at the end would mean that an older scan had overwritten the
    // newest.
    model.updateSilenceConfig([](SilenceDetectionConfig& config) { config.minSilenceDuration = 0.6; });
    model.updateSilenceConfig([](SilenceDetectionConfig& config) { config.minSilenceDuration = 5; });
    // The newest scan ends first, the older ones after it.
    while (rig.workers->runNewest()) rig.executor->runPending();
    rig.settle();
    EXPECT_EQ(model.totalDetectedSilenceCount(), 0);
    EXPECT_TRUE(model.detectedSilences.get().empty());
}

// A press during a scan is remembered, not carried out on regions of older settings. When the
// newest scan has published, the trim runs once on its result. The flag stays set across
// overlapping scans and falls only when the newest one ends.
TEST(StudioSilenceScan, TheRippleTrimWaitsUntilTheNewestScanHasPublishedAndThenActsOnItsRegions) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 4, {{1.0, 2.5}});
    rig.writeAutosave(projectWithTracks({{clipOver(file, 4, 0)}}));
    auto& model = rig.start();
    EXPECT_TRUE(model.isScanningSilences.get()) << "the start-up scan";
    rig.settle();
    EXPECT_FALSE(model.isScanningSilences.get());
    ASSERT_EQ(model.totalDetectedSilenceCount(), 1);
    const SorvikProject before = model.project.get();
    std::vector<bool> seen;
    // The handler is connected after the start-up scan, so the first change it records is the one
    // caused by the new settings.
    const auto connection = model.isScanningSilences.changed.connect([&](bool scanning) { seen.push_back(scanning); });

    // The newest settings ask for pauses longer than the one there is.
    model.updateSilenceConfig([](SilenceDetectionConfig& config) { config.minSilenceDuration = 0.3; });
    model.updateSilenceConfig([](SilenceDetectionConfig& config) { config.minSilenceDuration = 5; });
    EXPECT_TRUE(model.isScanningSilences.get());
    model.rippleTrimAllDetectedSilences();
    EXPECT_EQ(model.project.get().tracks, before.tracks) << "the regions shown are of the older settings";

    // The oldest job is the scan with the 0.3 s minimum, already replaced by the one with 5. Its
    // end must neither clear the flag nor release the press that is waiting.
    ASSERT_TRUE(rig.workers->runOldest());
    rig.executor->runPending();
    EXPECT_TRUE(model.isScanningSilences.get()) << "an older scan's end changes nothing";
    EXPECT_EQ(model.totalDetectedSilenceCount(), 1);
    model.rippleTrimAllDetectedSilences();
    EXPECT_EQ(model.project.get().tracks, before.tracks);
    EXPECT_FALSE(model.undoManager().canUndo());

    // The presses made meanwhile act once, on what the newest settings found: nothing.
    ASSERT_TRUE(rig.workers->runNewest());
    rig.executor->runPending();
    EXPECT_FALSE(model.isScanningSilences.get());
    EXPECT_EQ(model.totalDetectedSilenceCount(), 0);
    // This toast shows that the remembered press was carried out: the trim ran, found no regions
    // and said so. Hence no undo step is expected either.
    EXPECT_EQ(model.toastMessage.get(), "No silence regions detected with current settings.");
    EXPECT_EQ(model.project.get().tracks, before.tracks);
    EXPECT_FALSE(model.undoManager().canUndo());
    // Two overlapping scans give a single rise and a single fall of the flag. A second rise would
    // appear here as another true.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // A scan that finds nothing new still ends the flag.
    model.scanSilencesForAllClips();
    rig.settle();
    EXPECT_FALSE(model.isScanningSilences.get());
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    model.isScanningSilences.changed.disconnect(connection);
}

// Pressed while a rescan runs, the cut waits and then takes the regions that scan found.
TEST(StudioSilenceScan, APressDuringARescanCutsTheNewRegionsOnceWhenTheScanEnds) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 6, {{1.0, 2.5}, {3.5, 4.5}});
    SorvikProject project = projectWithTracks({{clipOver(file, 6, 0)}});
    // The pauses are 1.5 s and 1.0 s long. With a minimum of 5 the start-up scan finds neither, so
    // whatever is cut later must come from the rescan.
    project.silenceConfig.minSilenceDuration = 5;
    rig.writeAutosave(project);
    auto& model = rig.start();
    rig.settle();
    ASSERT_EQ(model.totalDetectedSilenceCount(), 0) << "no pause is that long";
    const SorvikProject before = model.project.get();

    model.updateSilenceConfig([](SilenceDetectionConfig& config) { config.minSilenceDuration = 0.3; });
    ASSERT_TRUE(model.isScanningSilences.get());
    model.rippleTrimAllDetectedSilences();
    // The second press must not queue a second trim; the single undo at the end checks this.
    model.rippleTrimAllDetectedSilences();
    EXPECT_EQ(model.project.get().tracks, before.tracks) << "nothing is cut before the scan is in";
    EXPECT_NE(model.toastMessage.get(), "No silence regions detected with current settings.")
        << "the empty regions of the older settings are not what the press acts on";

    rig.settle();
    EXPECT_FALSE(model.isScanningSilences.get());
    const double cut = before.tracks[0].clips[0].duration - model.project.get().tracks[0].clips[0].duration;
    EXPECT_GT(cut, 1.0) << "both pauses of the new scan are cut";
    EXPECT_TRUE(model.detectedSilences.get().empty());
    ASSERT_TRUE(model.undoManager().canUndo());
    // One undo has to bring back the tracks as they were. Had each press made its own cut, the
    // first would still be in place.
    model.undo();
    EXPECT_EQ(model.project.get().tracks, before.tracks) << "two presses made one cut";
}

// A press whose project was replaced before the scan ended does not reach the new project.
TEST(StudioSilenceScan, APressDuringARescanIsDroppedWhenAnotherProjectOpens) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 6, {{1.0, 2.5}});
    rig.writeAutosave(projectWithTracks({{clipOver(file, 6, 0)}}));
    auto& model = rig.start();
    rig.settle();
    model.scanSilencesForAllClips();
    model.rippleTrimAllDetectedSilences();
    // The other project uses the same file and layout, so its own scan finds the same pause. A
    // press carried over would have something to cut, and the clip would come out shorter than 6
    // s.
    const SorvikProject other = projectWithTracks({{clipOver(file, 6, 0)}});
    ASSERT_NE(other.id, model.project.get().id);
    rig.store->saveProject(other, rig.folder / "Other.sorvik.json");
    rig.dialogs->projectFile = rig.folder / "Other.sorvik.json";
    model.openProjectPanel();
    rig.settle();
    ASSERT_EQ(model.project.get().id, other.id);
    EXPECT_DOUBLE_EQ(model.project.get().tracks[0].clips[0].duration, 6);
    EXPECT_EQ(model.totalDetectedSilenceCount(), 1) << "its pause stays detected, uncut";
    EXPECT_FALSE(model.undoManager().canUndo());
}

// Regions are kept in timeline time under the ID of their clip. They therefore have to be moved
// when the clip moves and dropped when a scan can no longer read its source.
TEST(StudioSilenceScan, RegionsFollowTheirClipAndGoWithTheSource) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 4, {{1.0, 2.5}});
    const auto doomed = rig.writeTone("doomed.wav", 4, {{1.0, 2.5}});
    rig.writeAutosave(projectWithTracks({{clipOver(file, 4, 3)}, {clipOver(doomed, 4, 0)}}));
    auto& model = rig.start();
    rig.settle();
    const auto clipID = model.project.get().tracks[0].clips[0].id;
    const auto before = model.detectedSilences.get().at(clipID).at(0);
    EXPECT_EQ(model.detectedSilences.get().size(), 2u);

    model.autoAlignTracks(true);
    // The regions are read straight after the alignment, with no settling, so they must be shifted
    // in the same call and not found again by a scan. The clip moves from 3 s to 0, which takes 3
    // from both ends.
    const auto after = model.detectedSilences.get().at(clipID).at(0);
    EXPECT_NEAR(after.start(), before.start() - 3, 1e-9) << "moved with the clip";
    EXPECT_NEAR(after.end(), before.end() - 3, 1e-9);

    // The file goes but its clip stays in the project. The rescan has to remove the regions of the
    // earlier scan instead of keeping them because it has no new result.
    std::filesystem::remove(doomed);
    model.scanSilencesForAllClips();
    rig.settle();
    EXPECT_EQ(model.detectedSilences.get().size(), 1u) << "a deleted source loses its regions";
}

TEST(StudioAnalysis, ANewerAnalysisWaitsForTheRunningRenderInsteadOfJoiningIt) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 2);
    rig.writeAutosave(projectWithTracks({{clipOver(file, 2, 0)}}));
    auto& model = rig.start();
    rig.advance(1s);
    const auto trackID = model.project.get().tracks[0].id;
    const auto renders = rig.workers->submittedCount(Priority::utility);

    model.setTrackVolume(trackID, 0.5);
    model.scheduleAnalysisRefresh();
    rig.executor->advance(160ms);
    model.setTrackVolume(trackID, 0.25);
    model.scheduleAnalysisRefresh();
    // The second pause has passed as well, but the first render is still with the workers. The
    // newer analysis has to be held back, so the count stays at one.
    rig.executor->advance(160ms);
    EXPECT_EQ(rig.workers->submittedCount(Priority::utility), renders + 1) << "one render at a time";

    rig.workers->runAll();
    // Delivering the first result is what starts the analysis held back. If that step were tied to
    // publishing, an outdated result, which is not published, would leave the newer one waiting
    // for good.
    rig.executor->runPending();
    EXPECT_EQ(rig.workers->submittedCount(Priority::utility), renders + 2) << "the waiting one starts next";
    rig.settle();
    const auto expected = AudioDSPEngine::measureLoudness(
        SorvikExportEngine::renderTimelineToBuffer(model.project.get(), 48000, true));
    EXPECT_EQ(model.masterLoudness.get(), expected);
}

// Jobs queued before quitting are still taken by the workers when the rig settles. They have to
// notice the quit and end without a result, so that neither a waveform nor a silence region
// appears afterwards.
TEST(StudioQuitting, EndsWaveformBuildsAndSilenceScansThatHaveNotFinished) {
    StudioRig rig;
    const auto file = rig.writeTone("voice.wav", 4, {{1.0, 2.5}});
    rig.writeAutosave(projectWithTracks({{clipOver(file, 4, 0)}}));
    auto& model = rig.start();
    // The start queued the waveform and the scan; the studio quits before a worker takes them.
    ASSERT_GT(rig.workers->queuedCount(), 0u);
    model.prepareForTermination();
    rig.settle();
    EXPECT_FALSE(model.waveforms.get().contains(file.string())) << "no pyramid was built for nobody";
    EXPECT_EQ(model.totalDetectedSilenceCount(), 0) << "no scan read the file for nobody";
}
