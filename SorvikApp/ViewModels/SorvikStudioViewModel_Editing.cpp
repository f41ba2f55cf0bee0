// The editing operations: undo and redo, the clip clipboard, split, delete, trims, clip and
// track properties, alignment, mastering, the silence ripple trim and chapters.
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"

namespace {

// Turns the studio's edit commands into new versions of the project and publishes them. Most
// commands read the selection or playhead, have the timeline engine build a changed project, and
// pass it to applyEdit with step flags naming the follow-up work. Continuous controls such as
// volume, pan and mastering instead change the open project in place through modifyProject and
// update the audio engine directly. The commands share the project, the selected clip and track
// ids, the one-clip clipboard and the scanned silences. Undo labels and snapshots have to be taken
// while the old project is still the current one.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The pointer leads into the project's own track list, so it holds only until that list is resized
// or replaced. It is null for an unknown id; the callers that follow it at once check hasTrack
// first.
AudioTrack* trackWithID(SorvikProject& project, const ZarnUUID& id) {
    const auto found = std::find_if(project.tracks.begin(), project.tracks.end(),
                                    [&](const AudioTrack& track) { return track.id == id; });
    return found == project.tracks.end() ? nullptr : &*found;
}

// Lets the mixer controls turn down an unknown id before modifyProject opens the project, so that
// a control for a track already removed changes nothing.
bool hasTrack(const SorvikProject& project, const ZarnUUID& id) {
    return std::any_of(project.tracks.begin(), project.tracks.end(), [&](const AudioTrack& track) { return track.id == id; });
}

// A number a control changed comes back within its limit (`limited`, the settings' own clamp
// of the edited value); one that is not finite, or one left alone, keeps what was stored.
double changedNumber(double stored, double edited, double limited) {
    // With a limit of 24, a stored 30 that comes back as 30 stays 30, while an edit to 28 gives
    // 24. NaN is unequal to everything, itself included, so it passes the first test and is caught
    // by the second.
    if (edited == stored || !std::isfinite(edited)) return stored;
    return limited;
}

// Bands a control changed, through the band's own limits; untouched bands stay as stored. A list
// the change resized is taken only at the settings' ten bands, as the settings' rule has it.
std::vector<SorvikEQBand> changedBands(const std::vector<SorvikEQBand>& stored, const std::vector<SorvikEQBand>& edited) {
    // An unchanged list goes back whole, so a project whose band count differs from the usual one
    // keeps it.
    if (edited == stored) return stored;
    const std::vector<SorvikEQBand> flat = SorvikEQBand::flatBands();
    // A list of the same length as the stored one is accepted whatever that length is; a resized
    // one has to match the flat list. This also keeps the lookups below in range: past the end of
    // the stored bands, the edited list is exactly as long as the flat one.
    if (edited.size() != stored.size() && edited.size() != flat.size()) return stored;
    std::vector<SorvikEQBand> bands;
    bands.reserve(edited.size());
    for (std::size_t index = 0; index < edited.size(); ++index) {
        const SorvikEQBand& band = edited[index];
        // Each band is compared with the one it replaces, or with the flat band at its place where
        // nothing was stored. With 3 stored bands and 10 edited ones, indexes 0 to 2 compare with
        // the stored bands and 3 to 9 with the flat ones.
        const SorvikEQBand& before = index < stored.size() ? stored[index] : flat[index];
        if (band == before) {
            bands.push_back(before);
            continue;
        }
        // Built only to read the limited gain and Q from it. The band that is kept goes through
        // SorvikEQBand::stored, so a gain nobody moved can stay outside the limits even when the Q
        // beside it was edited.
        const SorvikEQBand limited(band.id, band.frequencyHz, band.gainDB, band.qFactor);
        bands.push_back(SorvikEQBand::stored(
            band.id, std::isfinite(band.frequencyHz) ? band.frequencyHz : before.frequencyHz,
            changedNumber(before.gainDB, band.gainDB, limited.gainDB),
            changedNumber(before.qFactor, band.qFactor, limited.qFactor)));
    }
    return bands;
}

// The stored settings with the change applied: only the fields it touched are limited, so a
// project's own band list or stored values outlive a move of some other control.
MasteringChainSettings changedMastering(const MasteringChainSettings& stored, const MasteringChainSettings& edited) {
    // Runs every edited value through the constructor's limits at once. It serves as a table of
    // limited values and is never returned, since it would also limit the fields the change left
    // alone.
    const MasteringChainSettings limited(
        edited.preset, edited.eqEnabled, edited.eqBands, edited.highPassEnabled, edited.highPassHz,
        edited.noiseGateEnabled, edited.noiseGateThresholdDB, edited.deEsserEnabled, edited.deEsserAmount,
        edited.presenceBoostDB, edited.compressorEnabled, edited.compressorThresholdDB, edited.compressorRatio,
        edited.limiterEnabled, edited.limiterCeilingDB, edited.normalizeEnabled, edited.targetLUFS);
    // The preset and the on/off switches are taken from the edit as they are; the bands and each
    // number are then settled one by one. A new numeric field in the settings needs its own line
    // here, or its edited value goes through without a limit.
    MasteringChainSettings result = edited;
    result.eqBands = changedBands(stored.eqBands, edited.eqBands);
    result.highPassHz = changedNumber(stored.highPassHz, edited.highPassHz, limited.highPassHz);
    result.noiseGateThresholdDB =
        changedNumber(stored.noiseGateThresholdDB, edited.noiseGateThresholdDB, limited.noiseGateThresholdDB);
    result.deEsserAmount = changedNumber(stored.deEsserAmount, edited.deEsserAmount, limited.deEsserAmount);
    result.presenceBoostDB = changedNumber(stored.presenceBoostDB, edited.presenceBoostDB, limited.presenceBoostDB);
    result.compressorThresholdDB =
        changedNumber(stored.compressorThresholdDB, edited.compressorThresholdDB, limited.compressorThresholdDB);
    result.compressorRatio = changedNumber(stored.compressorRatio, edited.compressorRatio, limited.compressorRatio);
    result.limiterCeilingDB = changedNumber(stored.limiterCeilingDB, edited.limiterCeilingDB, limited.limiterCeilingDB);
    result.targetLUFS = changedNumber(stored.targetLUFS, edited.targetLUFS, limited.targetLUFS);
    return result;
}

} // namespace

// ---- Undo and redo ----

void SorvikStudioViewModel::undo() {
    restoreFromHistory(undoManager_.undo(project.get()), "Undo applied", "Geri alındı");
}

void SorvikStudioViewModel::redo() {
    restoreFromHistory(undoManager_.redo(project.get()), "Redo applied", "Yinelendi");
}

// Shared by undo and redo. An empty result means there was nothing to step to, and then neither
// the project, the playback nor the toast is touched.
void SorvikStudioViewModel::restoreFromHistory(std::optional<SorvikProject> restored, std::string_view en,
                                               std::string_view tr) {
    if (!restored) return;
    undoHistoryChanged.emit();
    // Playback is stopped before the project it plays from is swapped out.
    if (isPlaying.get()) stop();
    setProject(std::move(*restored));
    // No stepUndo here: going back or forward through the history must not be recorded as a fresh
    // edit.
    finishEdit(stepEngine | stepAutosave);
    refreshAllWaveformsAndLoudness();
    toast(en, tr);
}

// ---- Clipboard, duplicate, split, delete ----

void SorvikStudioViewModel::cutSelectedClip() {
    // The clipboard is filled only once both the clip and its track are known, so a cut that
    // cannot go ahead leaves the earlier copy in place. The selection is cleared after the delete,
    // because its id no longer names a clip.
    const auto clip = selectedClip();
    const auto trackID = selectedClipTrackID();
    if (!clip || !trackID) return;
    copiedClip_ = *clip;
    applyEdit("Cut Clip", SorvikTimelineEngine::deleteClip(*trackID, clip->id, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    selectedClipID.set(std::nullopt);
    toast("Cut " + quoted(clip->name), quoted(clip->name) + " kesildi");
}

void SorvikStudioViewModel::copySelectedClip() {
    const auto clip = selectedClip();
    if (!clip) return;
    copiedClip_ = *clip;
    toast("Copied " + quoted(clip->name), quoted(clip->name) + " kopyalandı");
}

// Pastes onto the selected track, or onto the first one when none is selected; with no tracks at
// all nothing happens. The clipboard is not emptied, so the same clip can be pasted again at
// another playhead position.
void SorvikStudioViewModel::pasteClipboardClip() {
    if (!copiedClip_) return;
    const auto& tracks = project.get().tracks;
    std::optional<ZarnUUID> target = selectedTrackID.get();
    if (!target && !tracks.empty()) target = tracks.front().id;
    if (!target) return;
    auto placed = SorvikTimelineEngine::pasteClip(*copiedClip_, *target, playheadTime.get(), project.get());
    if (!placed) return;
    // The edit is done in two halves: the new project is published with its undo step, the new
    // clip is selected, and only then do autosave and analysis run, with the selection already on
    // the new clip. Only the project is moved out of the result, so its clip can still be read.
    // Duplicate and split follow the same order.
    applyEdit("Paste Clip", std::move(placed->project), stepUndo);
    selectedClipID.set(placed->clip.id);
    finishEdit(stepAutosave | stepAnalysis);
    const std::string timecode = SorvikTimeFormatter::timecode(playheadTime.get());
    toast("Pasted at " + timecode, "Yapıştırıldı (" + timecode + ")");
}

void SorvikStudioViewModel::duplicateSelectedClip() {
    if (!selectedClipID.get()) return;
    const auto trackID = selectedClipTrackID();
    if (!trackID) return;
    auto placed = SorvikTimelineEngine::duplicateClip(*trackID, *selectedClipID.get(), project.get());
    if (!placed) return;
    applyEdit("Duplicate Clip", std::move(placed->project), stepUndo);
    selectedClipID.set(placed->clip.id);
    finishEdit(stepAutosave | stepAnalysis);
    toast("Duplicated clip", "Klip çoğaltıldı");
}

void SorvikStudioViewModel::splitAtPlayhead() {
    // Read once, so the split and the time named in the toast are the same even if playback moves
    // the playhead in between.
    const double time = playheadTime.get();
    auto split = SorvikTimelineEngine::splitAtPlayhead(time, selectedClipID.get(), project.get());
    // A count of zero means the playhead met no clip it could split. Returning here keeps an empty
    // step out of the undo history.
    if (split.splitCount < 1) {
        toast("Move playhead inside a clip to split (S).", "Bölmek için oynatma çubuğunu klibin içine getirin (S).", true);
        return;
    }
    applyEdit("Split Clip", std::move(split.project), stepUndo);
    if (split.newestClipID) selectedClipID.set(split.newestClipID);
    finishEdit(stepAutosave | stepSilences);
    const std::string count = std::to_string(split.splitCount);
    const std::string timecode = SorvikTimeFormatter::timecode(time);
    toast("Split " + count + " clip(s) at " + timecode, count + " klip bölündü (" + timecode + ")");
}

// With ripple set, the undo label, the engine call and the toast all switch together; a change to
// one has to be made to the others.
void SorvikStudioViewModel::deleteSelectedClip(bool ripple) {
    if (!selectedClipID.get()) return;
    const auto trackID = selectedClipTrackID();
    if (!trackID) return;
    // Copied out before the edit, so the delete works from a fixed id and not from the selection.
    const ZarnUUID clipID = *selectedClipID.get();
    applyEdit(ripple ? "Ripple Delete Clip" : "Delete Clip",
              ripple ? SorvikTimelineEngine::rippleDeleteClip(*trackID, clipID, project.get())
                     : SorvikTimelineEngine::deleteClip(*trackID, clipID, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    selectedClipID.set(std::nullopt);
    if (ripple) toast("Ripple deleted clip", "Klip boşluk kapatılarak silindi");
    else toast("Deleted clip", "Klip silindi");
}

// ---- Trims and clip properties ----

void SorvikStudioViewModel::trimSelectedClipStart(double deltaSeconds) {
    if (!std::isfinite(deltaSeconds) || !selectedClipID.get()) return;
    const auto trackID = selectedClipTrackID();
    if (!trackID) return;
    applyEdit("Trim Clip Start",
              SorvikTimelineEngine::trimClipStart(*trackID, *selectedClipID.get(), deltaSeconds, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
}

void SorvikStudioViewModel::trimSelectedClipEnd(double newDuration) {
    if (!std::isfinite(newDuration) || !selectedClipID.get()) return;
    const auto trackID = selectedClipTrackID();
    if (!trackID) return;
    applyEdit("Trim Clip End",
              SorvikTimelineEngine::trimClipEnd(*trackID, *selectedClipID.get(), newDuration, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
}

// An empty value leaves its field as it is, so a control can send just the one it owns. No undo
// step is asked for, unlike the trims.
void SorvikStudioViewModel::updateSelectedClipProperties(std::optional<double> gainDB, std::optional<double> fadeIn,
                                                         std::optional<double> fadeOut) {
    if (!selectedClipID.get()) return;
    const auto found = SorvikTimelineEngine::findClip(*selectedClipID.get(), project.get());
    if (!found) return;
    // A value that is not a number never reaches the project.
    const auto finite = [](const std::optional<double>& value) { return value && std::isfinite(*value); };
    // The indexes found above are good only while the tracks and clips keep their order, so they
    // are used straight away with no other edit in between.
    modifyProject([&](SorvikProject& open) {
        AudioClip& clip = open.tracks[found->trackIndex].clips[found->clipIndex];
        if (finite(gainDB)) clip.gainDB = std::clamp(*gainDB, -48.0, 24.0);
        // Each fade is held to half the clip, so a fade in and a fade out set here can meet but
        // not overlap. On a 4 second clip, 3 becomes 2 and -1 becomes 0. The zero floor comes
        // last, so the result is never negative whatever the duration.
        if (finite(fadeIn)) clip.fadeIn = std::max(std::min(*fadeIn, clip.duration / 2), 0.0);
        if (finite(fadeOut)) clip.fadeOut = std::max(std::min(*fadeOut, clip.duration / 2), 0.0);
    });
    finishEdit(stepAutosave | stepAnalysis);
}

// ---- Tracks ----

void SorvikStudioViewModel::addTrack() {
    // Has to run before setProject, because it takes the project as it stands for the state to go
    // back to.
    recordUndo("Add Track", project.get());
    auto added = SorvikTimelineEngine::addTrack(project.get());
    selectedTrackID.set(added.track.id);
    setProject(std::move(added.project));
    finishEdit(stepEngine | stepAutosave | stepAnalysis);
}

void SorvikStudioViewModel::removeTrack(const ZarnUUID& id) {
    applyEdit("Remove Track", SorvikTimelineEngine::removeTrack(id, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    // Checked after the edit, so the fallback is the first track of the list that remains.
    // Removing a track that was not selected leaves the selection alone.
    if (selectedTrackID.get() == id) {
        const auto& tracks = project.get().tracks;
        selectedTrackID.set(tracks.empty() ? std::nullopt : std::optional(tracks.front().id));
    }
}

// Arming also selects the track, so a later paste lands on it.
void SorvikStudioViewModel::armTrack(const ZarnUUID& id) {
    applyEdit("Arm Track", SorvikTimelineEngine::armTrack(id, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    selectedTrackID.set(id);
}

void SorvikStudioViewModel::toggleMute(const ZarnUUID& trackID) {
    if (!hasTrack(project.get(), trackID)) return;
    // The track pointer is followed without a test, which the hasTrack check above makes possible.
    // The new mix goes to the engine by updateTrackMix, in place of the stepEngine used by edits
    // that change the clips.
    modifyProject([&](SorvikProject& open) { trackWithID(open, trackID)->isMuted ^= true; });
    audioEngine_->updateTrackMix(project.get());
    finishEdit(stepAutosave | stepAnalysis);
}

void SorvikStudioViewModel::toggleSolo(const ZarnUUID& trackID) {
    if (!hasTrack(project.get(), trackID)) return;
    modifyProject([&](SorvikProject& open) { trackWithID(open, trackID)->isSolo ^= true; });
    audioEngine_->updateTrackMix(project.get());
    finishEdit(stepAutosave | stepAnalysis);
}

void SorvikStudioViewModel::setTrackVolume(const ZarnUUID& trackID, double volume) {
    // The finite check has to come before the clamp: NaN compares false with both bounds and
    // std::clamp would hand it back. After it, -0.5 is stored as 0 and 2.5 as 2.
    if (!std::isfinite(volume) || !hasTrack(project.get(), trackID)) return;
    modifyProject([&](SorvikProject& open) { trackWithID(open, trackID)->volume = std::clamp(volume, 0.0, 2.0); });
    audioEngine_->updateTrackMix(project.get());
}

void SorvikStudioViewModel::setTrackPan(const ZarnUUID& trackID, double pan) {
    if (!std::isfinite(pan) || !hasTrack(project.get(), trackID)) return;
    // Pan runs from -1 to 1, so 1.5 is stored as 1.
    modifyProject([&](SorvikProject& open) { trackWithID(open, trackID)->pan = std::clamp(pan, -1.0, 1.0); });
    audioEngine_->updateTrackMix(project.get());
}

void SorvikStudioViewModel::autoAlignTracks(bool packPerTrack) {
    applyEdit("Auto-Align Timeline", SorvikTimelineEngine::autoAlignProject(project.get(), packPerTrack, 0),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    toast("Tracks aligned cleanly", "Kanallar hizalandı");
}

// ---- Mastering ----

void SorvikStudioViewModel::applyMasteringPreset(MasteringPreset preset) {
    SorvikProject next = project.get();
    // Replaces the whole mastering chain, including values set by hand. The undo step brings those
    // back.
    next.mastering = makeSettings(preset);
    applyEdit("Apply Mastering Preset", std::move(next), stepUndo | stepEngine | stepAutosave | stepAnalysis);
    toast("Applied " + localizedName(preset, ZarnLanguage::en), localizedName(preset, ZarnLanguage::tr) + " uygulandı");
}

void SorvikStudioViewModel::applyOneClickAutoNormalize(std::optional<double> targetLUFS) {
    // The automation URL clamps its value; a target that is not finite keeps the stored one.
    const double target = targetLUFS && std::isfinite(*targetLUFS) ? *targetLUFS : project.get().mastering.targetLUFS;
    SorvikProject next = project.get();
    // Only the target and the two switches change; the bands, compressor and the rest of the chain
    // stay as the project has them.
    next.mastering.targetLUFS = target;
    next.mastering.normalizeEnabled = true;
    next.mastering.limiterEnabled = true;
    applyEdit("Auto-Normalize LUFS", std::move(next), stepUndo | stepEngine | stepAutosave | stepAnalysis);
    const std::string value = ZarnNumberFormat::fixed(target, 1);
    toast("Auto-Normalize active: targeting " + value + " LUFS (-1.0 dBTP)",
          "Otomatik Normalize aktif: hedef " + value + " LUFS (-1.0 dBTP)");
}

void SorvikStudioViewModel::updateMasteringSettings(const std::function<void(MasteringChainSettings&)>& change) {
    // The change works on a copy, so the project never holds its raw values. The stored settings
    // must still be untouched when changedMastering compares the two, which is why the result is
    // written only afterwards.
    MasteringChainSettings edited = project.get().mastering;
    change(edited);
    MasteringChainSettings changed = changedMastering(project.get().mastering, edited);
    modifyProject([&](SorvikProject& open) { open.mastering = std::move(changed); });
    // The mastering alone: the track mix is not these controls' business.
    audioEngine_->updateMastering(project.get().mastering);
    finishEdit(stepAutosave | stepAnalysis);
}

void SorvikStudioViewModel::updateSilenceConfig(const std::function<void(SilenceDetectionConfig&)>& change) {
    SilenceDetectionConfig edited = project.get().silenceConfig;
    change(edited);
    // All four fields are rebuilt through the constructor, whether or not the change touched them;
    // the mastering settings, by contrast, keep their untouched values as stored.
    const SilenceDetectionConfig limited(edited.thresholdDB, edited.minSilenceDuration, edited.speechPadding,
                                         edited.retainedGap);
    modifyProject([&](SorvikProject& open) { open.silenceConfig = limited; });
    // Regions found under the old settings no longer answer the new ones, so every clip is scanned
    // again.
    scanSilencesForAllClips();
}

// ---- Silence ripple trim ----

void SorvikStudioViewModel::rippleTrimAllDetectedSilences() {
    // The regions at hand may belong to older settings or clips until the newest scan is in:
    // the press is carried out on the new regions when the scan ends.
    if (isScanningSilences.get()) {
        // Holds the project's id and not just a flag, which ties the waiting press to the project
        // it was made in.
        cutSilencesAfterScan_ = project.get().id;
        return;
    }
    if (detectedSilences.get().empty()) {
        toast("No silence regions detected with current settings.", "Mevcut ayarlarla sessizlik bölgesi bulunamadı.",
              true);
        return;
    }
    // Kept unchanged for the whole run: the loops walk its tracks and clips while `working` is
    // replaced after each trim, and it becomes the single undo step for all clips together.
    const SorvikProject before = project.get();
    SorvikProject working = before;
    double removedDuration = 0;
    int removedRegions = 0;
    for (const AudioTrack& track : before.tracks) {
        // Last clip first: a trim moves only the clips after it, so every clip still stands
        // where its regions were found when its turn comes.
        for (auto clip = track.clips.rbegin(); clip != track.clips.rend(); ++clip) {
            const auto scanned = scannedSilences_.find(clip->id);
            if (scanned == scannedSilences_.end()) continue;
            // Looked up in `working`, so the regions are matched to the clip as the trims so far
            // have left it. Clips with no scan result, or no longer found, are skipped.
            const auto located = SorvikTimelineEngine::findClip(clip->id, working);
            if (!located) continue;
            const auto regions = SorvikClipSilences::regionsFor(scanned->second, located->clip);
            if (regions.empty()) continue;
            auto trimmed = SilenceDetectorEngine::rippleTrimSilences(track.id, clip->id, regions,
                                                                     before.silenceConfig.retainedGap, working);
            working = std::move(trimmed.project);
            removedDuration += trimmed.removedDuration;
            removedRegions += trimmed.removedRegionsCount;
        }
    }
    // A total of 0.01 seconds or less is dropped along with `working`, leaving the project and the
    // undo history as they were. Written as a negation so that NaN ends here too.
    if (!(removedDuration > 0.01)) return;
    recordUndo("Ripple Trim Silences", before);
    // The scan results describe the clips before the cut, so they are emptied before the trimmed
    // project is published and cannot be applied to it a second time.
    scannedSilences_.clear();
    setProject(std::move(working));
    finishEdit(stepAutosave | stepAnalysis);
    const std::string count = std::to_string(removedRegions);
    const std::string saved = ZarnNumberFormat::fixed(removedDuration, 2) + "s";
    toast("Trimmed " + count + " silent gaps \u2014 saved " + saved + "!",
          count + " sessizlik kesildi \u2014 " + saved + " kazanıldı!");
}

// ---- Chapters ----

void SorvikStudioViewModel::addChapterAtPlayhead(const std::string& title) {
    const double time = playheadTime.get();
    // Counts the chapters there are, not their place in time: with three chapters, a new one put
    // at the very start is still number 4. It is used only when no title is given.
    const std::string number = std::to_string(project.get().chapters.size() + 1);
    const std::string chapterTitle = title.empty() ? text("Chapter " + number, "Bölüm " + number) : title;
    applyEdit("Add Chapter", SorvikTimelineEngine::addChapter(chapterTitle, time, "", project.get()).project,
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
    const std::string stamp = SorvikTimeFormatter::chapterTimestamp(time);
    toast("Added chapter at " + stamp, "Bölüm eklendi (" + stamp + ")");
}

// The id goes to the engine unchecked, and the removal is recorded as its own undo step.
void SorvikStudioViewModel::removeChapter(const ZarnUUID& id) {
    applyEdit("Delete Chapter", SorvikTimelineEngine::removeChapter(id, project.get()),
              stepUndo | stepEngine | stepAutosave | stepAnalysis);
}
