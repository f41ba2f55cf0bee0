/*
 * Edits an audio project by value: an edit copies the project, changes the copy and returns it, so
 * the caller's project is never altered. Targets are looked up inside that copy through
 * trackWithID or locateClip, because the edit then writes through what they return. The trims and
 * moveClip share editClip, while duplicates and pastes end in placeCopy. Clips are sorted again
 * where a change can alter their order, and stamping comes after the lookups, so a failed one
 * returns the old time. Nothing is kept between calls.
 */
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace SorvikTimelineEngine {

namespace {

void stamp(SorvikProject& project) {
    project.updatedAt = std::chrono::system_clock::now();
}

// The pointer leads into project.tracks and holds only until that vector gains or loses a track.
AudioTrack* trackWithID(SorvikProject& project, const ZarnUUID& trackID) {
    const auto found = std::find_if(project.tracks.begin(), project.tracks.end(),
                                    [&](const AudioTrack& track) { return track.id == trackID; });
    return found == project.tracks.end() ? nullptr : &*found;
}

// A position inside the project given to locateClip. Adding or removing clips on the track can
// invalidate the iterator, so read what is needed from it first.
struct ClipHandle {
    AudioTrack* track;
    std::vector<AudioClip>::iterator clip;
};

// The first clip with the id in the first track with the id, inside `project`.
std::optional<ClipHandle> locateClip(SorvikProject& project, const ZarnUUID& trackID, const ZarnUUID& clipID) {
    AudioTrack* track = trackWithID(project, trackID);
    if (track == nullptr) {
        return std::nullopt;
    }
    const auto clip = std::find_if(track->clips.begin(), track->clips.end(),
                                   [&](const AudioClip& candidate) { return candidate.id == clipID; });
    if (clip == track->clips.end()) {
        return std::nullopt;
    }
    return ClipHandle{track, clip};
}

// Runs `edit` on the named clip of the named track of a copy; with either
// missing the project comes back untouched. Re-sorts when asked, then stamps.
template <class Edit>
SorvikProject editClip(const SorvikProject& project, const ZarnUUID& trackID, const ZarnUUID& clipID, bool resort,
                       Edit edit) {
    SorvikProject result = project;
    const std::optional<ClipHandle> handle = locateClip(result, trackID, clipID);
    if (!handle) {
        return project;
    }
    edit(*handle->clip);
    if (resort) {
        AudioTrack::sortClips(handle->track->clips);
    }
    stamp(result);
    return result;
}

// Each fade gets at most half the clip, so the two can meet but not overlap. At a duration of 1 s,
// fades of 0.8 s and 0.2 s become 0.5 s and 0.2 s.
void limitFadesToHalf(AudioClip& clip) {
    clip.fadeIn = std::min(clip.fadeIn, clip.duration / 2);
    clip.fadeOut = std::min(clip.fadeOut, clip.duration / 2);
}

// A not-a-number edit argument means "no change" rather than a NaN in the project.
double finiteOr(double value, double fallback) {
    return std::isnan(value) ? fallback : value;
}

// Appends the copy under a new id to `track`, a track of `result`; re-sorts and stamps.
PlacedClip placeCopy(SorvikProject& result, AudioTrack& track, AudioClip copy) {
    // The copy arrives with the id of its original, and locateClip stops at the first match, so it
    // needs an id of its own.
    copy.id = ZarnUUID::random();
    track.clips.push_back(copy);
    AudioTrack::sortClips(track.clips);
    stamp(result);
    return PlacedClip{std::move(result), std::move(copy)};
}

} // namespace

// The count is taken before the track is added: with two tracks present the new one defaults to
// "Track 3", gets paletteColor(2) and is not armed.
AddedTrack addTrack(const SorvikProject& project, std::optional<std::string> name,
                    std::optional<SorvikTrackColor> color) {
    const std::size_t count = project.tracks.size();
    AudioTrack track(ZarnUUID::random(), name ? std::move(*name) : "Track " + std::to_string(count + 1), 1, 0, false,
                     false, count == 0, color ? *color : paletteColor(static_cast<std::int64_t>(count)), {});
    SorvikProject result = project;
    result.tracks.push_back(track);
    stamp(result);
    return AddedTrack{std::move(result), std::move(track)};
}

// Arming is settled after the removal: if the armed track went, the first one left takes over, and
// an emptied project gets a fresh armed track.
SorvikProject removeTrack(const ZarnUUID& id, const SorvikProject& project) {
    SorvikProject result = project;
    std::erase_if(result.tracks, [&](const AudioTrack& track) { return track.id == id; });
    if (result.tracks.empty()) {
        result.tracks.emplace_back(ZarnUUID::random(), "Track 1", 1, 0, false, false, true, SorvikTrackColor::coral,
                                   std::vector<AudioClip>{});
    } else if (std::none_of(result.tracks.begin(), result.tracks.end(),
                            [](const AudioTrack& track) { return track.isArmedForRecord; })) {
        result.tracks.front().isArmedForRecord = true;
    }
    stamp(result);
    return result;
}

// Every flag is rewritten from the id comparison, so an id that matches no track leaves all of
// them disarmed.
SorvikProject armTrack(const ZarnUUID& id, const SorvikProject& project) {
    SorvikProject result = project;
    for (AudioTrack& track : result.tracks) {
        track.isArmedForRecord = track.id == id;
    }
    stamp(result);
    return result;
}

SorvikProject insertClip(const AudioClip& clip, const ZarnUUID& trackID, const SorvikProject& project) {
    SorvikProject result = project;
    AudioTrack* track = trackWithID(result, trackID);
    if (track == nullptr) {
        return project;
    }
    track->clips.push_back(clip);
    AudioTrack::sortClips(track->clips);
    stamp(result);
    return result;
}

// Returns the first match in track order. The indexes fit only the project passed in, since an
// edit may reorder clips.
std::optional<ClipLocation> findClip(const ZarnUUID& clipID, const SorvikProject& project) {
    for (std::size_t trackIndex = 0; trackIndex < project.tracks.size(); ++trackIndex) {
        const std::vector<AudioClip>& clips = project.tracks[trackIndex].clips;
        for (std::size_t clipIndex = 0; clipIndex < clips.size(); ++clipIndex) {
            if (clips[clipIndex].id == clipID) {
                return ClipLocation{trackIndex, clipIndex, clips[clipIndex]};
            }
        }
    }
    return std::nullopt;
}

// Replaces one clip with two that meet at the cut, both under new ids, so the old id is gone
// afterwards. A clip at 10 s lasting 4 s, cut at 12.5 s, gives (A) at 10 s for 2.5 s and (B) at
// 12.5 s for 1.5 s.
std::optional<SplitResult> splitClip(const ZarnUUID& trackID, const ZarnUUID& clipID, double at,
                                     const SorvikProject& project) {
    SorvikProject result = project;
    const std::optional<ClipHandle> handle = locateClip(result, trackID, clipID);
    if (!handle) {
        return std::nullopt;
    }
    const AudioClip clip = *handle->clip;
    const double offset = at - clip.timelineStart;
    // Written as a negation so that a NaN offset, which fails both comparisons, is refused as
    // well.
    if (!(offset > minimumSplitMargin && offset < clip.duration - minimumSplitMargin)) {
        return std::nullopt;
    }
    const double rightDuration = clip.duration - offset;
    // The outer fades are kept, up to half of their piece. Each piece is longer than 0.02 s, so a
    // quarter of it leaves room for the full 5 ms fade at the cut.
    const AudioClip left(ZarnUUID::random(), clip.name + " (A)", clip.sourcePath, clip.sourceStart, offset,
                         clip.sourceTotalDuration, clip.timelineStart, clip.gainDB,
                         std::min(clip.fadeIn, offset * 0.5), std::min(splitFade, offset * 0.25), clip.playbackRate,
                         clip.pitchSemitones);
    const AudioClip right(ZarnUUID::random(), clip.name + " (B)", clip.sourcePath, clip.sourceStart + offset,
                          rightDuration, clip.sourceTotalDuration, at, clip.gainDB,
                          std::min(splitFade, rightDuration * 0.25), std::min(clip.fadeOut, rightDuration * 0.5),
                          clip.playbackRate, clip.pitchSemitones);
    std::vector<AudioClip>& clips = handle->track->clips;
    // erase invalidates the old iterator and returns the position after it, which is where the two
    // halves go in.
    clips.insert(clips.erase(handle->clip), {left, right});
    AudioTrack::sortClips(clips);
    stamp(result);
    return SplitResult{std::move(result), left.id, right.id};
}

// If the selected clip can be cut at this time, it alone is split. If it is missing or the time is
// too near its ends, the selection is ignored.
PlayheadSplit splitAtPlayhead(double time, const std::optional<ZarnUUID>& selectedClipID,
                              const SorvikProject& project) {
    if (selectedClipID) {
        if (const std::optional<ClipLocation> location = findClip(*selectedClipID, project)) {
            if (auto split = splitClip(project.tracks[location->trackIndex].id, *selectedClipID, time, project)) {
                return PlayheadSplit{std::move(split->project), 1, split->rightClipID};
            }
        }
    }
    PlayheadSplit outcome{project, 0, std::nullopt};
    // The loop walks the original project while the splits build up in outcome.project, so new
    // halves are not visited and replacing outcome.project does not disturb the iteration.
    for (const AudioTrack& track : project.tracks) {
        for (const AudioClip& clip : track.clips) {
            // splitClip applies the same margins; testing first spares a full project copy for a
            // clip the time does not touch.
            if (!(time > clip.timelineStart + minimumSplitMargin &&
                  time < clip.timelineStart + clip.duration - minimumSplitMargin)) {
                continue;
            }
            if (auto split = splitClip(track.id, clip.id, time, outcome.project)) {
                outcome.project = std::move(split->project);
                outcome.splitCount += 1;
                outcome.newestClipID = split->rightClipID;
            }
        }
    }
    return outcome;
}

// Source start, timeline start and length change by one delta, so the end stays in place. With
// source start 1, timeline start 3 and duration 4, a delta of -2 is held to -1, giving 0, 2 and 5;
// a delta of 10 is held to 3.95 and leaves 0.05 s.
SorvikProject trimClipStart(const ZarnUUID& trackID, const ZarnUUID& clipID, double deltaSeconds,
                            const SorvikProject& project) {
    return editClip(project, trackID, clipID, true, [&](AudioClip& clip) {
        // The lower limit first, then the upper one, which wins when the two cross.
        double delta = std::max(finiteOr(deltaSeconds, 0), -std::min(clip.sourceStart, clip.timelineStart));
        delta = std::min(delta, clip.duration - minimumTrimmedDuration);
        clip.sourceStart += delta;
        clip.timelineStart += delta;
        clip.duration -= delta;
        limitFadesToHalf(clip);
    });
}

// The start does not change, so no re-sort is asked for. With a 10 s source and a source start of
// 4, asking for 8 s gives the 6 s that remain.
SorvikProject trimClipEnd(const ZarnUUID& trackID, const ZarnUUID& clipID, double newDuration,
                          const SorvikProject& project) {
    return editClip(project, trackID, clipID, false, [&](AudioClip& clip) {
        clip.duration = std::min(atLeast(newDuration, minimumTrimmedDuration),
                                 atLeast(clip.sourceTotalDuration - clip.sourceStart, minimumTrimmedDuration));
        limitFadesToHalf(clip);
    });
}

SorvikProject moveClip(const ZarnUUID& trackID, const ZarnUUID& clipID, double toTimelineStart,
                       const SorvikProject& project) {
    return editClip(project, trackID, clipID, true,
                    [&](AudioClip& clip) { clip.timelineStart = atLeast(toTimelineStart, 0); });
}

std::optional<PlacedClip> duplicateClip(const ZarnUUID& trackID, const ZarnUUID& clipID,
                                        const SorvikProject& project) {
    SorvikProject result = project;
    const std::optional<ClipHandle> handle = locateClip(result, trackID, clipID);
    if (!handle) {
        return std::nullopt;
    }
    AudioClip copy = *handle->clip;
    copy.name += " Copy";
    // Must be read before placeCopy, whose push_back can move the clips in memory and invalidate
    // the handle.
    copy.timelineStart = handle->clip->timelineEnd();
    return placeCopy(result, *handle->track, std::move(copy));
}

std::optional<PlacedClip> pasteClip(const AudioClip& clip, const ZarnUUID& trackID, double at,
                                    const SorvikProject& project) {
    SorvikProject result = project;
    AudioTrack* track = trackWithID(result, trackID);
    if (track == nullptr) {
        return std::nullopt;
    }
    AudioClip copy = clip;
    copy.timelineStart = atLeast(at, 0);
    return placeCopy(result, *track, std::move(copy));
}

SorvikProject deleteClip(const ZarnUUID& trackID, const ZarnUUID& clipID, const SorvikProject& project) {
    SorvikProject result = project;
    AudioTrack* track = trackWithID(result, trackID);
    if (track == nullptr) {
        return project;
    }
    std::erase_if(track->clips, [&](const AudioClip& clip) { return clip.id == clipID; });
    stamp(result);
    return result;
}

SorvikProject rippleDeleteClip(const ZarnUUID& trackID, const ZarnUUID& clipID, const SorvikProject& project) {
    SorvikProject result = project;
    const std::optional<ClipHandle> handle = locateClip(result, trackID, clipID);
    if (!handle) {
        return project;
    }
    AudioTrack& track = *handle->track;
    const AudioClip removed = *handle->clip;
    track.clips.erase(handle->clip);
    for (AudioClip& clip : track.clips) {
        // Clips that start before the removed one stay put even if they overlap it. With 3 s
        // removed at 5 s, a clip at 8 s moves to 5 s and one at 4 s stays.
        if (clip.timelineStart >= removed.timelineStart) {
            clip.timelineStart = atLeast(clip.timelineStart - removed.duration, 0);
        }
    }
    // Needed because a clip that overlapped the removed one can jump ahead: in the same case one
    // at 6 s lands at 3 s, before the one at 4 s.
    AudioTrack::sortClips(track.clips);
    stamp(result);
    return result;
}

SorvikProject autoAlignTrack(const ZarnUUID& trackID, double startOffset, double gapSeconds,
                             const SorvikProject& project) {
    SorvikProject result = project;
    AudioTrack* track = trackWithID(result, trackID);
    if (track == nullptr) {
        return project;
    }
    // The layout follows vector order, so sorting first keeps the clips in their order in time.
    AudioTrack::sortClips(track->clips);
    const double gap = atLeast(gapSeconds, 0);
    double nextStart = atLeast(startOffset, 0);
    for (AudioClip& clip : track->clips) {
        clip.timelineStart = nextStart;
        // Clips of 2 s and 3 s with an offset of 0 and a gap of 1 start at 0 and 3.
        nextStart = clip.timelineStart + clip.duration + gap;
    }
    stamp(result);
    return result;
}

SorvikProject autoAlignProject(const SorvikProject& project, bool packPerTrack, double gapSeconds) {
    if (packPerTrack) {
        SorvikProject result = project;
        // Loops over `project` because `result` is replaced on each pass, which would invalidate
        // iterators into it.
        for (const AudioTrack& track : project.tracks) {
            result = autoAlignTrack(track.id, 0, gapSeconds, result);
        }
        return result;
    }
    std::optional<double> earliest;
    for (const AudioTrack& track : project.tracks) {
        for (const AudioClip& clip : track.clips) {
            if (!earliest || orderedBefore(clip.timelineStart, *earliest)) {
                earliest = clip.timelineStart;
            }
        }
    }
    if (!earliest || !(*earliest > 0.001)) {
        return project;
    }
    SorvikProject result = project;
    for (AudioTrack& track : result.tracks) {
        for (AudioClip& clip : track.clips) {
            // One shared shift keeps the spacing between clips, also across tracks: starts of 2
            // and 5 become 0 and 3.
            clip.timelineStart = atLeast(clip.timelineStart - *earliest, 0);
        }
    }
    stamp(result);
    return result;
}

// A muted track still counts as soloed here, so if the only soloed track is also muted the result
// is empty.
std::vector<AudioTrack> audibleTracks(const SorvikProject& project) {
    const bool anySolo = std::any_of(project.tracks.begin(), project.tracks.end(),
                                     [](const AudioTrack& track) { return track.isSolo; });
    std::vector<AudioTrack> audible;
    for (const AudioTrack& track : project.tracks) {
        if (!track.isMuted && (!anySolo || track.isSolo)) {
            audible.push_back(track);
        }
    }
    return audible;
}

} // namespace SorvikTimelineEngine
