// Start-up, settings, messages, autosave and termination of the studio view model.
#include "StudioTestRig.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Support/TestSupport.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

using namespace std::chrono_literals;
using sorvik::test::StudioRig;

namespace {

// Matches a substring, so callers pass only the part of a message they care about. The search
// covers no more than the 200 entries it asks for, so a line pushed out by later errors counts as
// not logged.
bool loggedAtError(const SorvikStudioViewModel& model, const std::string& fragment) {
    for (const auto& entry : model.logger()->recentEntries(200, ZarnLogLevel::error))
        if (entry.message.find(fragment) != std::string::npos) return true;
    return false;
}

// Goes through updateSettings, as any settings change does, so shown messages are translated on
// the way. The current language is static in ZarnLanguage and outlives the rig, so a test that
// switches to Turkish must put English back before it ends.
void setLanguage(SorvikStudioViewModel& model, ZarnLanguage language) {
    model.updateSettings([&](SorvikAppSettings& settings) { settings.language = language; });
}

// A file where the Projects folder belongs makes every save fail; answers the folder.
std::filesystem::path blockProjectsFolder(const StudioRig& rig) {
    const auto projects = rig.store->projectsDirectory();
    // The path has to be free first, since a file cannot be written where a directory stands. This
    // also deletes any autosave in the folder, and it works when the path is already missing or
    // blocked. Callers lift the block by removing the returned path, which is then a plain file.
    std::filesystem::remove_all(projects);
    sorvik::test::writeFile(projects, "in the way");
    return projects;
}

// How many error toasts are shown from now on.
std::shared_ptr<int> countErrorToasts(SorvikStudioViewModel& model) {
    // Shared between the slot and the test, because the slot stays connected after this function
    // returns and is never disconnected.
    auto count = std::make_shared<int>(0);
    // Watches the time stamp rather than the text: a change of language rewrites the text without
    // a new stamp, so a translated toast is not counted twice. The error flag is read at the
    // moment the stamp changes, so it must already belong to the new message.
    model.persistentStatusTimestamp.changed.connect([&model, count](const auto&) {
        if (model.toastIsError.get()) ++*count;
    });
    return count;
}

} // namespace

TEST(StudioStartup, WithoutAutosaveOpensTheStarterProjectQuietly) {
    StudioRig rig;
    // Set before start, since the model is expected to have this list once start-up has settled.
    rig.installedEffects = {AUv3EffectInfo{"1635083896-1-2", "Delay", "mda", "1", 1635083896, 1, 2, true}};
    auto& model = rig.start();
    rig.settle();

    EXPECT_EQ(model.project.get().name, "Sorvik Studio Session");
    ASSERT_EQ(model.project.get().tracks.size(), 2u);
    EXPECT_EQ(model.selectedTrackID.get(), model.project.get().tracks[0].id);
    // The starter tracks hold no clips, so a track is selected but no clip.
    EXPECT_EQ(model.selectedClipID.get(), std::nullopt);
    EXPECT_FALSE(model.toastMessage.get().has_value());
    EXPECT_EQ(model.masterLoudness.get(), SorvikStudioViewModel::silentMeasurement());
    EXPECT_EQ(model.installedAUv3Effects.get(), rig.installedEffects);
    EXPECT_EQ(model.zoomPixelsPerSecond.get(), 110);
    EXPECT_EQ(model.inspectorTab.get(), SorvikInspectorTab::mastering);
    // Putting the starter project in place must not be a step the user can undo.
    EXPECT_EQ(model.undoManager().undoCount(), 0u);
}

TEST(StudioStartup, WithAutosaveBuildsWaveformsSilencesAndTheMasteredLoudness) {
    StudioRig rig;
    const auto speech = rig.writeTone("speech.wav", 3, {{1.0, 2.0}});
    const auto music = rig.writeTone("music.wav", 2);
    // Three clips over two files: both speech clips share one source, so two waveforms are
    // expected below, not three.
    auto saved = sorvik::test::projectWithTracks({{sorvik::test::clipOver(speech, 3, 0), sorvik::test::clipOver(speech, 1, 5)},
                                                  {sorvik::test::clipOver(music, 2, 1)}});
    rig.writeAutosave(saved);

    auto& model = rig.start();
    // Comparing the JSON covers each saved field at once, so a value changed by loading shows up
    // here.
    EXPECT_EQ(model.project.get().toJSON(), saved.toJSON());
    EXPECT_EQ(model.selectedTrackID.get(), saved.tracks[0].id);
    EXPECT_EQ(model.selectedClipID.get(), saved.tracks[0].clips[0].id);

    // Runs the waiting background work without moving the test clock, which is why the loudness is
    // still silent afterwards.
    rig.settle();
    // One pyramid per distinct source, the silence of the first clip, no loudness before the pause.
    EXPECT_EQ(model.waveforms.get().size(), 2u);
    ASSERT_TRUE(model.detectedSilences.get().contains(saved.tracks[0].clips[0].id));
    EXPECT_EQ(model.detectedSilences.get().size(), 1u);
    EXPECT_EQ(model.masterLoudness.get(), SorvikStudioViewModel::silentMeasurement());

    // The loudness is measured only after a pause on the test clock, which 160 ms is enough to
    // pass.
    rig.advance(160ms);
    // Worked out by the same render and measurement the model is expected to use, from the saved
    // project at 48000, so the results can be compared exactly and need no tolerance.
    const auto expected = AudioDSPEngine::measureLoudness(SorvikExportEngine::renderTimelineToBuffer(saved, 48000, true));
    EXPECT_EQ(model.masterLoudness.get(), expected);
}

TEST(StudioStartup, UnreadableAutosaveIsReportedOnceAndSetAsideBeforeItIsReplaced) {
    StudioRig rig;
    // Cut off after the opening brace, so parsing fails although the file exists and can be
    // opened.
    sorvik::test::writeFile(rig.store->defaultAutosaveURL(), "{ not a project");
    auto& model = rig.start();
    rig.settle();

    EXPECT_EQ(model.project.get().name, "Sorvik Studio Session");
    ASSERT_TRUE(model.toastMessage.get().has_value());
    EXPECT_TRUE(model.toastIsError.get());
    EXPECT_TRUE(loggedAtError(model, "Autosave unreadable"));

    // The starter project is now saved over the same path. The damaged file must have been renamed
    // by then, or the user's only copy would be gone.
    model.autosaveQuietly();
    // Only the start of the name is compared, since the rest is not fixed by this test.
    bool setAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(rig.store->projectsDirectory()))
        setAside = setAside || entry.path().filename().string().starts_with("autosave.sorvik.json.unreadable-");
    EXPECT_TRUE(setAside);
}

// A FIFO is never opened at start: where the settings document goes, the defaults stand and the
// log says why; named like a rescued take (with its placement beside it), the take is logged as
// unreadable and left in Recordings. Opening either would have held the start up for good.
TEST(StudioStartup, AFIFOWhereTheSettingsOrARescuedTakeGoIsLoggedAndHoldsNothingUp) {
    StudioRig rig;
    // Made after the rig, whose set-up writes the shared defaults. The document comes back
    // however the test ends, so no later test meets the FIFO.
    struct RestoredDocument {
        // Must stay declared before previous, whose initializer reads it: members are initialized
        // in the order of declaration.
        std::filesystem::path path = ZarnUserDefaults::shared().documentPath();
        // Stays empty when there was no document, and then restoring leaves the path absent
        // instead of creating an empty file.
        std::optional<std::string> previous =
            std::filesystem::exists(path) ? std::optional(sorvik::test::readFile(path)) : std::nullopt;
        bool isRestored = false;
        void restore() {
            // The test calls restore by hand and the destructor calls it again. The flag makes the
            // second call do nothing, so a document written in between is not overwritten.
            if (isRestored) return;
            isRestored = true;
            // The FIFO has to go before the write, because opening a FIFO for writing blocks until
            // someone reads from it.
            std::filesystem::remove(path);
            if (previous) sorvik::test::writeFile(path, *previous);
        }
        // Covers the early returns: a failed ASSERT leaves the test body before the call by hand
        // is reached.
        ~RestoredDocument() { restore(); }
    } restored;
    const auto& document = restored.path;
    // mkfifo fails if the path already exists, so the document is removed first and its folder
    // created if it is missing.
    std::filesystem::remove(document);
    std::filesystem::create_directories(document.parent_path());
    ASSERT_EQ(::mkfifo(document.c_str(), 0600), 0);
    ZarnPaths::ensureDirectory(rig.store->recordingsDirectory());
    const auto take = rig.store->recordingsDirectory() / "MicTake_20260101_000000_44100Hz.wav";
    ASSERT_EQ(::mkfifo(take.c_str(), 0600), 0);
    SorvikTakeSidecar{std::nullopt, 1.0, 44100}.write(take);

    auto& model = rig.start();
    rig.settle();
    // Start-up has finished with the document by now. The checks below use the log, the model and
    // the take, so the shared document need not stay a FIFO for them.
    restored.restore();

    EXPECT_TRUE(loggedAtError(model, "Settings unreadable, defaults used: Could not open \"" + document.string() +
                                         "\": it is a FIFO, not a regular file"));
    EXPECT_EQ(model.settings.get().defaultSampleRate, SorvikAppSettings::defaults().defaultSampleRate);
    EXPECT_TRUE(loggedAtError(model, "Interrupted mic take MicTake_20260101_000000_44100Hz.wav unreadable: Could not "
                                     "open \"" + take.string() + "\": it is a FIFO, not a regular file"));
    // The take could not be read, so it must not have been placed on a track as a clip.
    for (const AudioTrack& track : model.project.get().tracks) EXPECT_TRUE(track.clips.empty()) << track.name;
    // Asks for the file type without opening the path, so the check itself cannot hang on the
    // FIFO.
    EXPECT_TRUE(std::filesystem::is_fifo(take));
    EXPECT_TRUE(SorvikTakeSidecar::read(take)) << "its placement stays for a later start";
}

TEST(StudioStartup, FollowingTheSystemLanguageOverridesTheStoredOne) {
    StudioRig rig;
    ZarnLanguage::setFollowSystem();
    // Environment variables belong to the whole process, so this one is set just for the start
    // that reads it and removed right after.
    setenv("LANGUAGE", "tr", 1);
    auto& model = rig.start();
    unsetenv("LANGUAGE");
    // Ends the following of the system language for the tests that come later. The model took its
    // language during start, so the checks below still see Turkish.
    ZarnLanguage::setCurrent(ZarnLanguage::en);

    EXPECT_EQ(model.language.get(), ZarnLanguage::tr);
    EXPECT_EQ(model.settings.get().language, ZarnLanguage::tr);
}

TEST(StudioToast, ANewMessageRestartsTheCountdownAndTheStatusLineStays) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();

    // The first toast appears at 0 s and the second at 1 s. At 4 s the second is still up, 3 s
    // after it was shown, and at 4.2 s it is gone. Had the first countdown kept running, it would
    // have cleared the second message before the 4 s check.
    model.showToast("first", true);
    rig.advance(1s);
    model.showToast("second", false);
    rig.advance(3s);
    EXPECT_EQ(model.toastMessage.get(), "second");
    rig.advance(200ms);
    EXPECT_EQ(model.toastMessage.get(), std::nullopt);
    // Only the toast runs out. The status line keeps the last text, its error flag and its time.
    EXPECT_EQ(model.persistentStatusText.get(), "second");
    EXPECT_FALSE(model.persistentStatusIsError.get());
    EXPECT_TRUE(model.persistentStatusTimestamp.get().has_value());
}

TEST(StudioToast, ShownMessagesFollowTheLanguageAndKeepTheirTimeAndCountdown) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();

    model.addChapterAtPlayhead("");
    const std::string english = model.toastMessage.get().value_or("");
    ASSERT_TRUE(english.starts_with("Added chapter at ")) << english;
    // Takes the time from the English message and puts it into the Turkish sentence, so the test
    // does not depend on how the playhead is formatted: "Added chapter at X" becomes "Bölüm
    // eklendi (X)".
    const std::string turkish = "Bölüm eklendi (" + english.substr(std::string("Added chapter at ").size()) + ")";
    const auto shownAt = model.persistentStatusTimestamp.get();
    int stamps = 0;
    // Connected after the chapter message was shown, so any count from here on would mean that a
    // change of language was treated as a new message.
    const auto connection = model.persistentStatusTimestamp.changed.connect([&](const auto&) { ++stamps; });

    // The switch comes at 1 s. The toast is still there at 3 s and gone at 3.2 s, while a
    // countdown restarted by the switch would have lasted past 4 s.
    rig.advance(1s);
    setLanguage(model, ZarnLanguage::tr);
    EXPECT_EQ(model.toastMessage.get(), turkish);
    EXPECT_EQ(model.persistentStatusText.get(), turkish);
    EXPECT_FALSE(model.persistentStatusIsError.get());
    // The countdown runs from the first showing, not from the switch.
    rig.advance(2s);
    EXPECT_EQ(model.toastMessage.get(), turkish);
    rig.advance(200ms);
    EXPECT_EQ(model.toastMessage.get(), std::nullopt);

    // A dismissed toast stays dismissed; the status line still follows.
    setLanguage(model, ZarnLanguage::en);
    EXPECT_EQ(model.toastMessage.get(), std::nullopt);
    EXPECT_EQ(model.persistentStatusText.get(), english);
    EXPECT_EQ(stamps, 0);
    EXPECT_EQ(model.persistentStatusTimestamp.get(), shownAt);
    // The slot refers to a local variable that is destroyed before the rig and its model, and the
    // next toast would raise the count.
    model.persistentStatusTimestamp.changed.disconnect(connection);

    // A message from outside has one text: it stays as given.
    model.showToast("disk full: /tmp/x.wav", true);
    setLanguage(model, ZarnLanguage::tr);
    EXPECT_EQ(model.toastMessage.get(), "disk full: /tmp/x.wav");
    EXPECT_EQ(model.persistentStatusText.get(), "disk full: /tmp/x.wav");
    EXPECT_TRUE(model.persistentStatusIsError.get());
    setLanguage(model, ZarnLanguage::en);
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(StudioToast, TheDoctorsStatusAndResultFollowTheLanguage) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();

    // Set without a toast while the audit runs.
    model.runBroadcastComplianceDoctor();
    setLanguage(model, ZarnLanguage::tr);
    EXPECT_EQ(model.persistentStatusText.get(),
              "ITU-R BS.1770-4 LUFS, 4\u00D7 True Peak, klipler ve bölümler denetleniyor\u2026");
    EXPECT_EQ(model.toastMessage.get(), std::nullopt);

    // Lets the audit finish. Its result is first shown in Turkish, the language in force by then,
    // and must be translated back to English afterwards.
    rig.settle();
    ASSERT_TRUE(model.toastMessage.get().has_value());
    // Just the opening words are compared, because the rest depends on what the audit found.
    EXPECT_TRUE(model.toastMessage.get()->starts_with("Yayın Doktoru ")) << *model.toastMessage.get();
    setLanguage(model, ZarnLanguage::en);
    EXPECT_TRUE(model.toastMessage.get()->starts_with("Broadcast Doctor ")) << *model.toastMessage.get();
    EXPECT_EQ(model.persistentStatusText.get(), *model.toastMessage.get());
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(StudioSettings, EveryChangeSetsTheRateAndOnlyDockChangesAreReported) {
    StudioRig rig;
    auto& model = rig.start();
    std::vector<bool> reported;
    model.onHideDockIconChanged = [&](bool hidden) { reported.push_back(hidden); };

    // Both values change in one call, and neither concerns the dock, so the callback must stay
    // silent.
    model.updateSettings([](SorvikAppSettings& settings) {
        settings.defaultSampleRate = 44100;
        settings.language = ZarnLanguage::tr;
    });
    EXPECT_EQ(model.language.get(), ZarnLanguage::tr);
    EXPECT_EQ(model.project.get().sampleRate, 44100);
    // Read back through the store, which shows that the change was saved and not merely kept in
    // the model.
    EXPECT_EQ(rig.store->loadSettings().defaultSampleRate, 44100);
    EXPECT_TRUE(reported.empty());

    // Each call flips the value, so the callback runs twice and gets the new value each time:
    // true, then false.
    model.updateSettings([](SorvikAppSettings& settings) { settings.hideDockIcon = true; });
    model.updateSettings([](SorvikAppSettings& settings) { settings.hideDockIcon = false; });
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(StudioAutosave, FailuresAreShownOncePerRunUntilASaveSucceeds) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    const auto projects = blockProjectsFolder(rig);
    const auto errorToasts = countErrorToasts(model);
    // Mended before its message was due: none is shown, the log still has it.
    model.addTrack();
    std::filesystem::remove(projects);
    // This save succeeds before the rig settles, so the message still waiting from the failed save
    // must be dropped when its turn comes.
    model.addTrack();
    rig.settle();
    EXPECT_EQ(*errorToasts, 0);
    EXPECT_FALSE(model.autosaveFailure.get());
    EXPECT_TRUE(loggedAtError(model, "Autosave failed"));

    blockProjectsFolder(rig);
    model.addTrack();
    // A second edit in the same run of failures, and one with a message of its own. One error
    // toast is expected for both edits, and it must be the one left showing.
    model.autoAlignTracks(true);
    rig.settle();
    EXPECT_EQ(*errorToasts, 1);
    EXPECT_TRUE(model.toastMessage.get()->starts_with("Autosave failed: ")) << "not hidden by the edit's own message";
    // Shown once, but the project stays marked as not saved through every later edit and message.
    model.addTrack();
    model.showToast("Something else", false);
    rig.settle();
    ASSERT_TRUE(model.autosaveFailure.get());
    EXPECT_FALSE(model.autosaveFailure.get()->empty());
    EXPECT_EQ(*errorToasts, 1);

    std::filesystem::remove(projects);
    model.addTrack();
    // Checked without settling: the save that succeeds clears the failure within the edit itself.
    EXPECT_FALSE(model.autosaveFailure.get());
    EXPECT_EQ(rig.store->loadProject().toJSON(), model.project.get().toJSON());
    // The success in between ended the first run of failures, so a new one is announced again and
    // the count goes from 1 to 2.
    blockProjectsFolder(rig);
    model.addTrack();
    rig.settle();
    EXPECT_EQ(*errorToasts, 2);
}

// The reason why saving fails comes in the interface language, with no English inside the
// Turkish line; it follows a change of language like every other message.
TEST(StudioAutosave, TheFailureSpeaksTheInterfaceLanguage) {
    StudioRig rig;
    auto& model = rig.start();
    rig.settle();
    setLanguage(model, ZarnLanguage::tr);
    rig.settle();
    const auto projects = blockProjectsFolder(rig);
    model.addTrack();
    rig.settle();
    // The reason names the blocked path, so it is built from the folder this rig uses.
    const std::string turkishReason = "\"" + projects.string() + "\" klasörü oluşturulamadı: bu adda bir dosya var.";
    EXPECT_EQ(model.toastMessage.get(), "Otomatik kayıt başarısız: " + turkishReason);
    // Holds the reason alone, while the toast puts "Otomatik kayıt başarısız: " in front of it.
    EXPECT_EQ(model.autosaveFailure.get(), turkishReason);
    EXPECT_TRUE(loggedAtError(model, "Autosave failed: Could not create the folder")) << "the log stays English";

    // Translates the toast and the stored failure in place, with no new save attempt in between.
    setLanguage(model, ZarnLanguage::en);
    ASSERT_TRUE(model.toastMessage.get());
    EXPECT_TRUE(model.toastMessage.get()->starts_with("Autosave failed: Could not create the folder \""))
        << *model.toastMessage.get();
    ASSERT_TRUE(model.autosaveFailure.get());
    EXPECT_TRUE(model.autosaveFailure.get()->starts_with("Could not create the folder \""));
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

// The Projects folder removed under the studio: an import afterwards, and the save at quit, go
// to the folder made again, with no message, since nothing is lost.
TEST(StudioAutosave, AStudioWhoseProjectsFolderWasRemovedSavesInItsPlace) {
    StudioRig rig;
    // Taken before the folder is removed, so the check below can tell whether the store still
    // holds the lock once the folder has been made again.
    ASSERT_TRUE(rig.store->lockAutosave());
    auto& model = rig.start();
    rig.settle();
    const auto errorToasts = countErrorToasts(model);
    const auto tone = rig.writeTone("tone.wav", 1);
    // Counted rather than assumed, so the check holds whatever the first track contains at the
    // start.
    const std::size_t clipsBefore = model.project.get().tracks.front().clips.size();

    std::filesystem::remove_all(rig.store->projectsDirectory());
    model.importAudioFile(tone, model.project.get().tracks.front().id);
    rig.settle();
    ASSERT_EQ(model.project.get().tracks.front().clips.size(), clipsBefore + 1);
    EXPECT_EQ(rig.store->loadProject().toJSON(), model.project.get().toJSON());
    EXPECT_TRUE(rig.store->holdsAutosaveLock());
    std::filesystem::remove_all(rig.store->projectsDirectory());
    model.addTrack();
    model.prepareForTermination();
    EXPECT_EQ(rig.store->loadProject().toJSON(), model.project.get().toJSON()) << "the save at quit as well";
    EXPECT_FALSE(model.autosaveFailure.get());
    EXPECT_EQ(*errorToasts, 0);
}

// A studio whose Projects folder was replaced under it (another studio now saves there) saves
// beside that project, in a recovery file it names once, however many edits follow, and at quit.
TEST(StudioAutosave, AStudioWhoseFolderIsAnothersSavesToARecoveryFileAndNamesItOnce) {
    StudioRig rig;
    ASSERT_TRUE(rig.store->lockAutosave());
    auto& model = rig.start();
    rig.settle();
    // A normal save into the studio's own folder comes first, so the later messages can only stem
    // from the folder being replaced.
    model.addTrack();
    rig.settle();
    ASSERT_FALSE(model.autosaveFailure.get());

    const auto projects = rig.store->projectsDirectory();
    // Moves the folder away with its contents intact, which frees the path for a new one while the
    // first store still has its lock.
    std::filesystem::rename(projects, rig.folder / "Projects.moved");
    // Uses the same base directory, so its Projects folder has the same path as the one just moved
    // away.
    SorvikProjectStore other(rig.store->baseDirectory());
    ASSERT_TRUE(other.lockAutosave()) << "a second studio takes the new folder";
    auto theirs = SorvikProject::starterSession();
    theirs.name = "The other studio's project";
    other.saveProject(theirs);

    const auto errorToasts = countErrorToasts(model);
    // Settles after each edit, so every save gets the chance to show its message. A single toast
    // after three edits proves that the file is named once.
    for (int edit = 0; edit < 3; ++edit) {
        model.addTrack();
        rig.settle();
    }
    EXPECT_EQ(*errorToasts, 1);
    EXPECT_FALSE(model.autosaveFailure.get()) << "the project is saved";
    std::vector<std::filesystem::path> recovered;
    for (const auto& entry : std::filesystem::directory_iterator(projects))
        if (entry.path().filename().string().starts_with("Recovered_")) recovered.push_back(entry.path());
    // All three edits went to one recovery file, which holds the latest state, and not to a new
    // file each time.
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(rig.store->loadProject(recovered.front()).toJSON(), model.project.get().toJSON());
    const std::string name = "\"" + recovered.front().string() + "\"";
    EXPECT_EQ(model.toastMessage.get(),
              "This studio's Projects folder was replaced; the project is saved to " + name + " instead.");
    setLanguage(model, ZarnLanguage::tr);
    EXPECT_EQ(model.toastMessage.get(),
              "Bu stüdyonun Projects klasörü değiştirildi; proje onun yerine " + name + " dosyasına kaydediliyor.");
    setLanguage(model, ZarnLanguage::en);
    ZarnLanguage::setCurrent(ZarnLanguage::en);

    // A take placed meanwhile keeps its sidecar: the next start opens the autosave, not this file.
    model.startRecording();
    rig.settle();
    rig.runTransport(0.2);
    model.stopRecording();
    // Found by its name, since the take may be on any track. The clip's source path then leads to
    // the sidecar.
    std::optional<std::string> take;
    for (const AudioTrack& track : model.project.get().tracks)
        for (const AudioClip& clip : track.clips)
            if (clip.name.starts_with("MicTake_")) take = clip.sourcePath;
    ASSERT_TRUE(take);
    EXPECT_TRUE(SorvikTakeSidecar::read(*take));

    model.addTrack();
    model.prepareForTermination();
    EXPECT_EQ(rig.store->loadProject(recovered.front()).toJSON(), model.project.get().toJSON()) << "and at quit";
    // The distinct name given above shows that neither the edits nor the quit wrote over the
    // second studio's autosave.
    EXPECT_EQ(other.loadProject().name, "The other studio's project");
    EXPECT_EQ(*errorToasts, 1);
}

TEST(StudioTermination, StopsTheTransportPlacesARunningTakeTearsDownAndSaves) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 4);
    // One track with one clip, so the second clip found after the quit can only be the take.
    rig.writeAutosave(sorvik::test::projectWithTracks({{sorvik::test::clipOver(tone, 4, 0)}}));
    auto& model = rig.start();
    rig.settle();

    model.play();
    model.startRecording();
    rig.settle();
    rig.runTransport(1.0 / 60);
    ASSERT_TRUE(model.isPlaying.get());
    ASSERT_TRUE(model.isRecording.get());
    // Gives the running take audio to keep. Neither pause nor stopRecording is called, so
    // termination has to end both by itself.
    rig.device->capture(48000);

    model.prepareForTermination();
    EXPECT_FALSE(rig.device->isOutputRunning());
    EXPECT_FALSE(rig.device->isInputRunning());
    // Read from disk after the quit, which shows that the take was placed before the last save and
    // not after it.
    const SorvikProject saved = rig.store->loadProject();
    EXPECT_EQ(saved.toJSON(), model.project.get().toJSON());
    EXPECT_EQ(saved.tracks[0].clips.size(), 2u) << "the running take is kept";

    // The timer is gone: the clock moving on changes nothing.
    const double playhead = model.playheadTime.get();
    rig.advance(1s);
    EXPECT_EQ(model.playheadTime.get(), playhead);
}
