// The editing operations: which steps of the edit road each takes, and their edge cases.
#include "StudioTestRig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::StudioRig;
using Priority = SorvikBackgroundWorkers::Priority;

namespace {

// Two clips with a pause each on the first track, one on the second; the first clip selected,
// the playhead inside it, a clip copied and the silences scanned.
struct EditingRig : StudioRig {
    EditingRig() {
        // Both files last four seconds with a pause from second 1. The first track is filled from
        // 0 to 8, and the second track's two-second clip reaches into the pause too, so the scan
        // has a region for each of the three clips.
        const auto voice = writeTone("voice.wav", 4, {{1.0, 2.5}});
        const auto guest = writeTone("guest.wav", 4, {{1.0, 2.5}});
        writeAutosave(projectWithTracks({{clipOver(voice, 4, 0), clipOver(guest, 4, 4)}, {clipOver(voice, 2, 0)}}));
        start();
        advance(1s);
        // Playing once gives every track its chain in the engine.
        model->play();
        model->stop();
        model->seek(0.5);
        model->copySelectedClip();
        // Gives delayed work of the setup time to finish, so a test doesn't count it as its own.
        advance(4s);
    }
    SorvikStudioViewModel& vm() { return *model; }
    // Looks the track up in the current project on each call. An edit may replace what the
    // reference points to, so fetch it again after an operation instead of keeping it.
    const AudioTrack& track(std::size_t index) { return model->project.get().tracks.at(index); }
};

// What an operation did, seen from outside: the engine's mastering (E) and track mix (M) apart.
struct Steps {
    // The letters are U, E, M, A, R, S and T in this order; R stands for analysis because A is
    // taken by autosave.
    bool undo = false, engine = false, mix = false, autosave = false, analysis = false, silences = false,
         toast = false;
    bool operator==(const Steps&) const = default;
};

// GoogleTest prints a failed comparison through this operator. Each step has a fixed place, so
// "UEMART" comes out as "UEMAR-T", with a dash for the silence scan that didn't happen.
std::ostream& operator<<(std::ostream& out, const Steps& steps) {
    return out << (steps.undo ? "U" : "-") << (steps.engine ? "E" : "-") << (steps.mix ? "M" : "-")
               << (steps.autosave ? "A" : "-")
               << (steps.analysis ? "R" : "-") << (steps.silences ? "S" : "-") << (steps.toast ? "T" : "-");
}

// Sets a flag for each letter found, so the order in the table is free. A letter it doesn't know
// is ignored silently, so a typing error there shows up as a missing step.
Steps stepsOf(const std::string& text) {
    Steps steps;
    for (const char step : text) {
        steps.undo |= step == 'U';
        steps.engine |= step == 'E';
        steps.mix |= step == 'M';
        steps.autosave |= step == 'A';
        steps.analysis |= step == 'R';
        steps.silences |= step == 'S';
        steps.toast |= step == 'T';
    }
    return steps;
}

// Runs one operation and derives its steps from traces it leaves: the undo count, the autosave
// file, jobs submitted per priority, the status signal and the engine's values. Everything but the
// analysis is read before the clock moves, so those steps have to happen within the call itself.
Steps observe(EditingRig& rig, const std::function<void(EditingRig&)>& operation) {
    auto& model = rig.vm();
    // The engine is put out of step with the project, so an engine update shows.
    SorvikProject stale = model.project.get();
    // 0.125 and 12345 are exact as float, so the comparisons below can tell an untouched engine
    // value from a refreshed one without a tolerance.
    for (auto& track : stale.tracks) track.volume = 0.125;
    for (auto& band : stale.mastering.eqBands) band.frequencyHz = 12345;
    model.audioEngine().updateTrackMix(stale);
    model.audioEngine().updateMastering(stale.mastering);
    // With the old file gone, a file found after the operation can only have been written since.
    std::filesystem::remove(rig.store->defaultAutosaveURL());
    const auto undoCount = model.undoManager().undoCount();
    // The job's priority tells the two kinds of work apart: utility counts as analysis,
    // user-initiated as a silence scan. Other work submitted at either priority would be mistaken
    // for them.
    const auto renders = rig.workers->submittedCount(Priority::utility);
    const auto scans = rig.workers->submittedCount(Priority::userInitiated);
    int messages = 0;
    // The handler refers to the local counter, so it must be disconnected before this function
    // returns; the rig's model lives on.
    const auto connection = model.persistentStatusTimestamp.changed.connect([&](const auto&) { ++messages; });

    operation(rig);
    Steps seen;
    // Only growth counts, which is why undo itself shows no U in the table while redo does.
    seen.undo = model.undoManager().undoCount() > undoCount;
    seen.silences = rig.workers->submittedCount(Priority::userInitiated) > scans;
    seen.toast = messages > 0;
    seen.autosave = std::filesystem::exists(rig.store->defaultAutosaveURL());
    // Looks at the first track alone. An operation on another track still shows, because the
    // update brings the first track's mix back in step as well. A track without a mix in the
    // engine counts as not updated.
    const auto mix = model.audioEngine().trackMix(model.project.get().tracks.at(0).id);
    seen.mix = mix && mix->volume != 0.125f;
    seen.engine = model.audioEngine().masterEQSettings().bands[0].frequencyHz != 12345;
    // The analysis is submitted with a delay, so the clock has to run on before its jobs are
    // counted.
    rig.advance(200ms);
    seen.analysis = rig.workers->submittedCount(Priority::utility) > renders;
    model.persistentStatusTimestamp.changed.disconnect(connection);
    return seen;
}

} // namespace

// Compares each operation's observed steps with its row. Volume and pan are expected to reach the
// mix alone, with no undo step, autosave or analysis in the observed time, while mute and solo
// also save and analyse.
TEST(StudioEditing, EachOperationTakesItsStepsOfTheEditRoad) {
    struct Row {
        const char* name;
        std::function<void(EditingRig&)> operation;
        const char* steps;
    };
    const std::vector<Row> rows{
        {"cut", [](EditingRig& rig) { rig.vm().cutSelectedClip(); }, "UEMART"},
        {"copy", [](EditingRig& rig) { rig.vm().copySelectedClip(); }, "T"},
        {"paste", [](EditingRig& rig) { rig.vm().pasteClipboardClip(); }, "UART"},
        {"duplicate", [](EditingRig& rig) { rig.vm().duplicateSelectedClip(); }, "UART"},
        {"split", [](EditingRig& rig) { rig.vm().splitAtPlayhead(); }, "UAST"},
        {"delete", [](EditingRig& rig) { rig.vm().deleteSelectedClip(false); }, "UEMART"},
        {"ripple delete", [](EditingRig& rig) { rig.vm().deleteSelectedClip(true); }, "UEMART"},
        {"trim start", [](EditingRig& rig) { rig.vm().trimSelectedClipStart(0.2); }, "UEMAR"},
        {"trim end", [](EditingRig& rig) { rig.vm().trimSelectedClipEnd(3); }, "UEMAR"},
        {"clip gain", [](EditingRig& rig) { rig.vm().updateSelectedClipProperties(-3, std::nullopt, 0.5); }, "AR"},
        {"add track", [](EditingRig& rig) { rig.vm().addTrack(); }, "UEMAR"},
        {"remove track", [](EditingRig& rig) { rig.vm().removeTrack(rig.track(1).id); }, "UEMAR"},
        {"arm track", [](EditingRig& rig) { rig.vm().armTrack(rig.track(1).id); }, "UEMAR"},
        {"mute", [](EditingRig& rig) { rig.vm().toggleMute(rig.track(1).id); }, "MAR"},
        {"solo", [](EditingRig& rig) { rig.vm().toggleSolo(rig.track(1).id); }, "MAR"},
        {"volume", [](EditingRig& rig) { rig.vm().setTrackVolume(rig.track(1).id, 0.5); }, "M"},
        {"pan", [](EditingRig& rig) { rig.vm().setTrackPan(rig.track(1).id, 0.5); }, "M"},
        {"auto-align", [](EditingRig& rig) { rig.vm().autoAlignTracks(true); }, "UEMART"},
        {"preset", [](EditingRig& rig) { rig.vm().applyMasteringPreset(MasteringPreset::warmRadio); }, "UEMART"},
        {"normalize", [](EditingRig& rig) { rig.vm().applyOneClickAutoNormalize(-14); }, "UEMART"},
        {"ripple trim", [](EditingRig& rig) { rig.vm().rippleTrimAllDetectedSilences(); }, "UART"},
        {"add chapter", [](EditingRig& rig) { rig.vm().addChapterAtPlayhead("Guest"); }, "UEMART"},
        {"remove chapter",
         [](EditingRig& rig) { rig.vm().removeChapter(rig.vm().project.get().chapters.at(0).id); }, "UEMAR"},
        {"mastering control",
         [](EditingRig& rig) { rig.vm().updateMasteringSettings([](auto& mastering) { mastering.eqEnabled = false; }); },
         "EAR"},
        {"silence control",
         [](EditingRig& rig) { rig.vm().updateSilenceConfig([](auto& config) { config.thresholdDB = -50; }); }, "S"},
        {"undo", [](EditingRig& rig) { rig.vm().undo(); }, "EMARST"},
        // Redo hands its step back to the undo stack.
        {"redo", [](EditingRig& rig) { rig.vm().redo(); }, "UEMARST"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row keeps the rows independent of their order.
        EditingRig rig;
        // The rig starts without history, so this edit gives the undo row something to take back;
        // for the redo row it is undone first, so that there is a step to redo.
        rig.vm().addTrack();
        if (std::string(row.name) == "redo") rig.vm().undo();
        // Lets the preparing edits finish their delayed work, which would otherwise count towards
        // the observed operation.
        rig.advance(4s);
        EXPECT_EQ(observe(rig, row.operation), stepsOf(row.steps));
    }
}

// Reads the toast right after each operation, once per language.
TEST(StudioEditing, TheirMessagesInEnglishAndTurkish) {
    struct Row {
        std::function<void(EditingRig&)> operation;
        const char* english;
        const char* turkish;
    };
    // The playhead stands at 0.5, which lies inside a clip on both tracks, yet the split message
    // counts one clip. Paste and split give the time with milliseconds, the chapter message in
    // whole seconds.
    const std::vector<Row> rows{
        {[](EditingRig& rig) { rig.vm().cutSelectedClip(); }, "Cut \"voice\"", "\"voice\" kesildi"},
        {[](EditingRig& rig) { rig.vm().pasteClipboardClip(); }, "Pasted at 00:00.500", "Yapıştırıldı (00:00.500)"},
        {[](EditingRig& rig) { rig.vm().splitAtPlayhead(); }, "Split 1 clip(s) at 00:00.500",
         "1 klip bölündü (00:00.500)"},
        {[](EditingRig& rig) { rig.vm().applyOneClickAutoNormalize(-16); },
         "Auto-Normalize active: targeting -16.0 LUFS (-1.0 dBTP)", "Otomatik Normalize aktif: hedef -16.0 LUFS (-1.0 dBTP)"},
        {[](EditingRig& rig) { rig.vm().addChapterAtPlayhead(""); }, "Added chapter at 00:00", "Bölüm eklendi (00:00)"},
        {[](EditingRig& rig) {
             // The tracks end at 8 and 2 seconds, so no clip lies under 9.5 and the split answers
             // with its hint.
             rig.vm().seek(9.5);
             rig.vm().splitAtPlayhead();
         },
         "Move playhead inside a clip to split (S).", "Bölmek için oynatma çubuğunu klibin içine getirin (S)."},
    };
    for (const ZarnLanguage language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.english);
            EditingRig rig;
            rig.vm().updateSettings([&](SorvikAppSettings& settings) { settings.language = language; });
            row.operation(rig);
            EXPECT_EQ(rig.vm().toastMessage.get(), language == ZarnLanguage::en ? row.english : row.turkish);
        }
    }
    // The current language is shared by the whole process, and other tests here compare English
    // messages.
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(StudioEditing, RippleTrimCutsEveryClipOfATrackAtItsOwnSilence) {
    EditingRig rig;
    auto& model = rig.vm();
    // The regions are kept per clip, so three entries mean that each of the three clips has some.
    ASSERT_EQ(model.detectedSilences.get().size(), 3u);
    model.rippleTrimAllDetectedSilences();
    // Both clips of the first track hold the same pause, so both end up cut alike: the later
    // clip is cut where its silence lies after the earlier one's cut moved it.
    const auto& clips = rig.track(0).clips;
    // Cutting out the pause leaves two pieces of each clip, so two clips become four, in timeline
    // order.
    ASSERT_EQ(clips.size(), 4u);
    EXPECT_EQ(clips[0].sourcePath, clips[1].sourcePath);
    EXPECT_EQ(clips[2].sourcePath, clips[3].sourcePath);
    EXPECT_NE(clips[0].sourcePath, clips[2].sourcePath);
    for (int piece = 0; piece < 2; ++piece) {
        // Source start and duration don't depend on the place on the timeline, so equal values
        // show that the later clip was cut at its own pause and not at the unshifted position.
        EXPECT_NEAR(clips[2 + piece].sourceStart, clips[piece].sourceStart, 1e-9);
        EXPECT_NEAR(clips[2 + piece].duration, clips[piece].duration, 1e-9);
    }
    EXPECT_NEAR(clips[2].timelineStart, clips[1].timelineEnd(), 1e-9) << "the second clip follows the first";
    EXPECT_TRUE(model.detectedSilences.get().empty());
    // The count covers both tracks: two gaps on the first and one on the second.
    EXPECT_TRUE(model.toastMessage.get()->starts_with("Trimmed 3 silent gaps \u2014 saved "));

    model.undo();
    EXPECT_EQ(rig.track(0).clips.size(), 2u);
    // The regions come back through a new scan on the workers, so they can be checked only after
    // settling.
    rig.settle();
    EXPECT_EQ(model.detectedSilences.get().size(), 3u) << "undo scans again";
}

TEST(StudioEditing, RippleTrimWithNothingDetectedSaysSo) {
    EditingRig rig;
    auto& model = rig.vm();
    // No clip is longer than four seconds, so no pause can reach five. The new scan has to land
    // before the trim, or the old regions would still be cut.
    model.updateSilenceConfig([](auto& config) { config.minSilenceDuration = 5; });
    rig.settle();
    model.rippleTrimAllDetectedSilences();
    EXPECT_EQ(model.toastMessage.get(), "No silence regions detected with current settings.");
    // A trim that finds nothing must not leave an undo step that would change nothing.
    EXPECT_FALSE(model.undoManager().canUndo());
}

TEST(StudioEditing, SilencesFollowTheirClipThroughARippleDelete) {
    EditingRig rig;
    auto& model = rig.vm();
    // Kept by id, because the clip's index changes from 1 to 0 once the first clip is deleted.
    const auto later = rig.track(0).clips[1].id;
    const auto before = model.detectedSilences.get().at(later).at(0);
    model.deleteSelectedClip(true);
    // Read without settling: the stored region itself is moved along with its clip. The deleted
    // clip was four seconds long, so a region at 5 would now start at 1.
    const auto after = model.detectedSilences.get().at(later).at(0);
    EXPECT_NEAR(after.start(), before.start() - 4, 1e-9);
    // What remains belongs to the later clip and to the clip on the second track.
    EXPECT_EQ(model.detectedSilences.get().size(), 2u) << "the deleted clip's regions are gone";
}

// NaN and infinity are refused and leave the old value, whereas finite values outside a range are
// moved to its limit.
TEST(StudioEditing, ValuesThatAreNoNumberNeverReachTheProject) {
    EditingRig rig;
    auto& model = rig.vm();
    const SorvikProject before = model.project.get();
    const double nan = std::nan("");
    const double inf = INFINITY;
    model.updateSelectedClipProperties(nan, inf, -inf);
    model.setTrackVolume(rig.track(0).id, nan);
    model.setTrackPan(rig.track(0).id, inf);
    model.trimSelectedClipStart(nan);
    model.trimSelectedClipEnd(inf);
    // Set on the property directly, so the check has to sit in the property and not in a method of
    // the model.
    model.zoomPixelsPerSecond.set(nan);
    model.applyOneClickAutoNormalize(nan);
    EXPECT_EQ(model.project.get().tracks, before.tracks);
    EXPECT_EQ(model.zoomPixelsPerSecond.get(), 110);
    EXPECT_EQ(model.project.get().mastering.targetLUFS, before.mastering.targetLUFS);

    // Finite values are limited instead: gain 40 becomes 24, fade-out 100 becomes 2, and further
    // down volume 3 becomes 2 and pan 5 becomes 1.
    model.updateSelectedClipProperties(40, std::nullopt, 100);
    const AudioClip clip = *model.selectedClip();
    EXPECT_EQ(clip.gainDB, 24);
    EXPECT_EQ(clip.fadeOut, 2);
    model.setTrackVolume(rig.track(0).id, 3);
    model.setTrackPan(rig.track(0).id, 5);
    EXPECT_EQ(rig.track(0).volume, 2);
    EXPECT_EQ(rig.track(0).pan, 1);
}

// Editing one control must not rewrite the others: a value is limited when the edit changed it,
// while untouched values stay as loaded even if they lie outside the range.
TEST(StudioEditing, AMasteringControlLimitsOnlyWhatItChangedAndKeepsTheStoredRest) {
    StudioRig rig;
    auto project = projectWithTracks({{clipOver(rig.writeTone("voice.wav", 2), 2, 0)}});
    // As a project file may hold them: seven bands and values outside the controls' ranges.
    std::vector<SorvikEQBand> bands;
    for (int index = 0; index < 7; ++index) bands.push_back(SorvikEQBand::stored(index, 100.0 * (index + 1), 20, 0.1));
    const MasteringChainSettings stored = MasteringChainSettings::stored(
        MasteringPreset::warmRadio, true, bands, true, 500, false, -90, true, 2, 9, true, -60, 30, true, 3, true, -40);
    project.mastering = stored;
    rig.writeAutosave(project);
    auto& model = rig.start();
    // Loading keeps the odd values as they are; without this the comparisons below would prove
    // nothing.
    ASSERT_EQ(model.project.get().mastering, stored);

    // Mixes three cases: finite values out of range (gain 30, ceiling 7), values that are no
    // number (a NaN factor, an infinite frequency), and a ratio of 4 that is taken as given.
    model.updateMasteringSettings([](MasteringChainSettings& mastering) {
        mastering.preset = MasteringPreset::custom;
        mastering.eqBands[2].gainDB = 30;
        mastering.eqBands[4].qFactor = std::nan("");
        mastering.compressorRatio = 4;
        mastering.limiterCeilingDB = 7;
        mastering.highPassHz = INFINITY;
    });
    // Starts from the stored settings, so whatever isn't set here must have survived. Gain 30 ends
    // at 12 and the ceiling 7 at -0.1; the NaN factor and the infinite frequency fall back to
    // their stored values.
    MasteringChainSettings expected = stored;
    expected.preset = MasteringPreset::custom;
    expected.eqBands[2].gainDB = 12;
    expected.compressorRatio = 4;
    expected.limiterCeilingDB = -0.1;
    EXPECT_EQ(model.project.get().mastering, expected);
    // Reads the autosave back through the store, which shows that saving and loading don't limit
    // the untouched values either.
    EXPECT_EQ(rig.store->loadAutosaveOrStarter().project.mastering, expected) << "saved as well";
    EXPECT_FLOAT_EQ(model.audioEngine().masterEQSettings().bands[2].gainDB, 12);
    EXPECT_FLOAT_EQ(model.audioEngine().masterEQSettings().bands[3].gainDB, 20) << "the engine has the stored bands";

    // Resizing the list follows the settings' rule: ten bands are taken, any other length is not.
    model.updateMasteringSettings([](MasteringChainSettings& mastering) { mastering.eqBands.pop_back(); });
    // Removing one band would leave six, so the edit is dropped and the seven stored bands stay.
    EXPECT_EQ(model.project.get().mastering.eqBands, expected.eqBands);
    model.updateMasteringSettings([](MasteringChainSettings& mastering) {
        mastering.eqBands = SorvikEQBand::flatBands();
        mastering.eqBands[9].gainDB = -40;
    });
    auto flat = SorvikEQBand::flatBands();
    // In a list that is accepted the changed gain is still limited, here from -40 to -12.
    flat[9].gainDB = -12;
    EXPECT_EQ(model.project.get().mastering.eqBands, flat);
}

TEST(StudioEditing, PastingTwiceGivesTwoClipsAndUndoWithoutHistoryDoesNothing) {
    EditingRig rig;
    auto& model = rig.vm();
    model.cutSelectedClip();
    // Cutting clears the selection, so the id read after the paste must be that of the pasted
    // clip.
    EXPECT_EQ(model.selectedClipID.get(), std::nullopt);
    model.pasteClipboardClip();
    const auto first = model.selectedClipID.get();
    model.seek(9);
    model.pasteClipboardClip();
    // The clipboard survives a paste, and each paste gets an id of its own.
    ASSERT_NE(model.selectedClipID.get(), first);
    // Two clips, less the one cut, plus two pasted. The second paste lands at 9, behind the end of
    // the track.
    EXPECT_EQ(rig.track(0).clips.size(), 3u);
    EXPECT_DOUBLE_EQ(model.selectedClip()->timelineStart, 9);

    // A studio without any edits: undo and redo change neither the project nor the toast.
    StudioRig fresh;
    auto& idle = fresh.start();
    const auto project = idle.project.get();
    idle.undo();
    idle.redo();
    EXPECT_EQ(idle.project.get(), project);
    EXPECT_FALSE(idle.toastMessage.get().has_value());
}

TEST(StudioEditing, UndoWhilePlayingStopsAndTheHistoryKeepsEighty) {
    EditingRig rig;
    auto& model = rig.vm();
    model.play();
    // One edit more than the history holds, so the oldest step is dropped and the count stays at
    // 80.
    for (int step = 0; step < 81; ++step) model.addChapterAtPlayhead("");
    EXPECT_EQ(model.undoManager().undoCount(), 80u);
    model.undo();
    // Undo ends playback and leaves the playhead at 0, not at the 0.5 where playing began.
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_EQ(model.playheadTime.get(), 0);
    EXPECT_EQ(model.toastMessage.get(), "Undo applied");
    model.redo();
    EXPECT_EQ(model.toastMessage.get(), "Redo applied");
    // Undoing again leaves a step to redo; the new edit after it has to discard that step, since
    // it no longer fits the project.
    model.undo();
    model.addTrack();
    EXPECT_FALSE(model.undoManager().canRedo());
}
