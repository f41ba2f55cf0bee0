#pragma once

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Pure timeline edits: each takes a project and returns a new one, stamped with
// the time of the edit, with every track's clips and the chapters kept sorted.
// An edit that finds nothing to do hands the project back unchanged and unstamped
// unless noted. Track lookups take the first track with the id; a clip is only
// ever looked up in the track named.
namespace SorvikTimelineEngine {

struct AddedTrack {
    SorvikProject project;
    AudioTrack track;
};

struct ClipLocation {
    std::size_t trackIndex;
    std::size_t clipIndex;
    AudioClip clip;
};

struct SplitResult {
    SorvikProject project;
    ZarnUUID leftClipID;
    ZarnUUID rightClipID;

    bool operator==(const SplitResult&) const = default;
};

struct PlayheadSplit {
    SorvikProject project;
    int splitCount;
    std::optional<ZarnUUID> newestClipID;
};

// The result of a duplicate or paste: the project and the clip it placed.
struct PlacedClip {
    SorvikProject project;
    AudioClip clip;
};

struct AddedChapter {
    SorvikProject project;
    ChapterMarker chapter;
};

// Each side of a split keeps more than this, in seconds.
inline constexpr double minimumSplitMargin = 0.02;
// The shortest clip a trim leaves.
inline constexpr double minimumTrimmedDuration = 0.05;
// The fade put on both sides of a cut.
inline constexpr double splitFade = 0.005;

// Tracks.
// A new track is named "Track <n+1>" and coloured by the track count unless given;
// only the first track of a project is armed.
AddedTrack addTrack(const SorvikProject& project, std::optional<std::string> name = std::nullopt,
                    std::optional<SorvikTrackColor> color = std::nullopt);
// Removes every track with the id; a project never ends without a track, nor without an armed one. Always stamps.
SorvikProject removeTrack(const ZarnUUID& id, const SorvikProject& project);
// Arms the track with the id and disarms all others. Always stamps.
SorvikProject armTrack(const ZarnUUID& id, const SorvikProject& project);

// Clips.
SorvikProject insertClip(const AudioClip& clip, const ZarnUUID& trackID, const SorvikProject& project);
std::optional<ClipLocation> findClip(const ZarnUUID& clipID, const SorvikProject& project);
// Nothing when the time is within 20 ms of either end of the clip.
std::optional<SplitResult> splitClip(const ZarnUUID& trackID, const ZarnUUID& clipID, double at,
                                     const SorvikProject& project);
// Splits the selected clip, else every clip under the time.
PlayheadSplit splitAtPlayhead(double time, const std::optional<ZarnUUID>& selectedClipID,
                              const SorvikProject& project);
// Moves the start of the clip, keeping its end; at least 0.05 s remain.
SorvikProject trimClipStart(const ZarnUUID& trackID, const ZarnUUID& clipID, double deltaSeconds,
                            const SorvikProject& project);
// Sets the length, at least 0.05 s and at most what the source holds.
SorvikProject trimClipEnd(const ZarnUUID& trackID, const ZarnUUID& clipID, double newDuration,
                          const SorvikProject& project);
SorvikProject moveClip(const ZarnUUID& trackID, const ZarnUUID& clipID, double toTimelineStart,
                       const SorvikProject& project);
// The copy sits right after the clip and may overlap later ones.
std::optional<PlacedClip> duplicateClip(const ZarnUUID& trackID, const ZarnUUID& clipID,
                                        const SorvikProject& project);
std::optional<PlacedClip> pasteClip(const AudioClip& clip, const ZarnUUID& trackID, double at,
                                    const SorvikProject& project);
// Removes every clip with the id; stamps whenever the track exists.
SorvikProject deleteClip(const ZarnUUID& trackID, const ZarnUUID& clipID, const SorvikProject& project);
// Removes the clip and pulls the track's later clips earlier by its length.
SorvikProject rippleDeleteClip(const ZarnUUID& trackID, const ZarnUUID& clipID, const SorvikProject& project);

// Alignment.
// Lays the track's clips end to end from the offset with gaps between them.
SorvikProject autoAlignTrack(const ZarnUUID& trackID, double startOffset, double gapSeconds,
                             const SorvikProject& project);
// Packs every track from 0, or (without packing) moves all clips so the earliest starts at 0.
SorvikProject autoAlignProject(const SorvikProject& project, bool packPerTrack, double gapSeconds);

// Chapters.
// A blank title becomes "Chapter <n+1>".
AddedChapter addChapter(const std::string& title, double at, const std::string& notes, const SorvikProject& project);
// Always stamps.
SorvikProject removeChapter(const ZarnUUID& id, const SorvikProject& project);
// Replaces the chapter with the same id exactly as given.
SorvikProject updateChapter(const ChapterMarker& chapter, const SorvikProject& project);

// Copies of the tracks the mix plays: not muted, and soloed when any track is. Mute wins over solo.
std::vector<AudioTrack> audibleTracks(const SorvikProject& project);

// Chapter lists.
// One "mm:ss Title" line per chapter in time order, joined by line feeds.
std::string exportChaptersAsText(const std::vector<ChapterMarker>& chapters);
// The podcast JSON chapters document, version "1.2.0"; throws ZarnJSONError for a time that is not finite.
std::string exportChaptersAsJSON(const std::vector<ChapterMarker>& chapters);

} // namespace SorvikTimelineEngine
