/*
 * Exercises the timeline editing calls on small projects built in memory. An editing call takes a
 * project and returns an edited one, alone or together with what it made, so each test can compare
 * result and input side by side. The helpers give clips, tracks and projects fresh random ids and
 * an old timestamp. stamped() then shows whether a call renewed the time, which some calls do even
 * for an unknown id. Clip lists are expected in order of start time after an edit, so the tests
 * index straight into them. Times and lengths are in seconds.
 */
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A fixed moment in the past. stamped() works only while the machine's clock stands later than
// this.
const SorvikProject::Date longAgo = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

// Takes the timeline position first, while the AudioClip constructor wants source start, duration
// and total before it, so the arguments are reordered here. Every call draws a new id: two clips
// with equal arguments still differ. Without a total, the length of the source is left unset.
AudioClip clipAt(double timelineStart, double duration, std::string name = "clip", double fadeIn = 0,
                 double fadeOut = 0, double sourceStart = 0, std::optional<double> total = std::nullopt) {
    return AudioClip(ZarnUUID::random(), std::move(name), "/audio/take.wav", sourceStart, duration, total,
                     timelineStart, 0, fadeIn, fadeOut, 1, 0);
}

// Unarmed by default, so a project made of plain tracks starts with no armed track at all, a state
// the arming tests rely on.
AudioTrack trackOf(std::vector<AudioClip> clips, std::string name = "T", bool armed = false) {
    return AudioTrack(ZarnUUID::random(), std::move(name), 1, 0, false, false, armed, SorvikTrackColor::coral,
                      std::move(clips));
}

// A project stamped long ago, so any stamp of an edit shows.
SorvikProject projectOf(std::vector<AudioTrack> tracks, std::vector<ChapterMarker> chapters = {}) {
    // longAgo goes in for both dates, so a project that was never edited compares as not stamped.
    return SorvikProject(ZarnUUID::random(), "P", 48000, std::move(tracks), std::move(chapters),
                         MasteringChainSettings::bypass(), SilenceDetectionConfig(-42, 0.45, 0.1, 0.08), longAgo,
                         longAgo);
}

// The comparison is strict: a project still carrying longAgo gives false.
bool stamped(const SorvikProject& project) {
    return project.updatedAt > longAgo;
}

// Keeps the stored order and does not sort, so comparing the result checks both the positions and
// the order of the clips.
std::vector<double> startsOf(const AudioTrack& track) {
    std::vector<double> starts;
    for (const AudioClip& clip : track.clips) {
        starts.push_back(clip.timelineStart);
    }
    return starts;
}

} // namespace

// The default name and colour follow from how many tracks exist: none gives "Track 1" in coral,
// three give "Track 4" in amber. Only the track added to an empty project comes armed here.
TEST(TimelineTracksTest, AddTrackNamesColoursAndArms) {
    const auto first = SorvikTimelineEngine::addTrack(projectOf({}));
    EXPECT_EQ(first.track.name, "Track 1");
    EXPECT_EQ(first.track.color, SorvikTrackColor::coral);
    EXPECT_TRUE(first.track.isArmedForRecord);
    EXPECT_TRUE(stamped(first.project));
    ASSERT_EQ(first.project.tracks.size(), 1u);
    EXPECT_EQ(first.project.tracks[0], first.track);

    const SorvikProject three = projectOf({trackOf({}), trackOf({}), trackOf({})});
    const auto fourth = SorvikTimelineEngine::addTrack(three);
    EXPECT_EQ(fourth.track.name, "Track 4");
    EXPECT_EQ(fourth.track.color, SorvikTrackColor::amber);
    EXPECT_FALSE(fourth.track.isArmedForRecord);
    EXPECT_EQ(fourth.track.volume, 1);
    EXPECT_EQ(fourth.project.tracks.back(), fourth.track);

    const auto named = SorvikTimelineEngine::addTrack(three, std::string(), SorvikTrackColor::violet);
    EXPECT_EQ(named.track.name, "");
    EXPECT_EQ(named.track.color, SorvikTrackColor::violet);
}

// A project never ends up without a track or, after this call, without an armed one. Taking away
// the last track puts a fresh one with a new id in its place, not the old one emptied.
TEST(TimelineTracksTest, RemoveTrackKeepsOneArmedTrack) {
    const SorvikProject only = projectOf({trackOf({clipAt(0, 1)}, "Only", true)});
    const SorvikProject replaced = SorvikTimelineEngine::removeTrack(only.tracks[0].id, only);
    ASSERT_EQ(replaced.tracks.size(), 1u);
    EXPECT_NE(replaced.tracks[0].id, only.tracks[0].id);
    EXPECT_EQ(replaced.tracks[0].name, "Track 1");
    EXPECT_TRUE(replaced.tracks[0].isArmedForRecord);
    EXPECT_EQ(replaced.tracks[0].color, SorvikTrackColor::coral);
    EXPECT_TRUE(replaced.tracks[0].clips.empty());

    // B holds the arming. When it goes, the arming passes to the first track left, A, and C stays
    // unarmed.
    const SorvikProject three = projectOf({trackOf({}, "A"), trackOf({}, "B", true), trackOf({}, "C")});
    const SorvikProject withoutArmed = SorvikTimelineEngine::removeTrack(three.tracks[1].id, three);
    ASSERT_EQ(withoutArmed.tracks.size(), 2u);
    EXPECT_TRUE(withoutArmed.tracks[0].isArmedForRecord);
    EXPECT_FALSE(withoutArmed.tracks[1].isArmedForRecord);

    // An unknown id removes nothing, but the call is still no plain no-op: it stamps the project
    // and arms the first track because none was armed.
    const SorvikProject unarmed = projectOf({trackOf({}, "A"), trackOf({}, "B")});
    const SorvikProject unknown = SorvikTimelineEngine::removeTrack(ZarnUUID::random(), unarmed);
    EXPECT_TRUE(stamped(unknown));
    EXPECT_EQ(unknown.tracks.size(), 2u);
    EXPECT_TRUE(unknown.tracks[0].isArmedForRecord);
}

// Arming is exclusive, so arming B disarms A.
TEST(TimelineTracksTest, ArmTrackArmsOnlyThatTrack) {
    const SorvikProject project = projectOf({trackOf({}, "A", true), trackOf({}, "B")});
    const SorvikProject armedB = SorvikTimelineEngine::armTrack(project.tracks[1].id, project);
    EXPECT_FALSE(armedB.tracks[0].isArmedForRecord);
    EXPECT_TRUE(armedB.tracks[1].isArmedForRecord);
    // With an unknown id the others are still disarmed and nothing takes their place, which leaves
    // the project with no armed track.
    const SorvikProject none = SorvikTimelineEngine::armTrack(ZarnUUID::random(), project);
    EXPECT_TRUE(stamped(none));
    EXPECT_FALSE(none.tracks[0].isArmedForRecord || none.tracks[1].isArmedForRecord);
}

TEST(TimelineClipsTest, InsertAndFind) {
    const SorvikProject project = projectOf({trackOf({clipAt(0, 2, "a")}), trackOf({clipAt(5, 2, "b")})});
    AudioClip clip = clipAt(1, 1, "new");
    clip.gainDB = 40; // inserted exactly as given
    // The new clip starts at 1 and the existing one at 5, so it must land at index 0, not at the
    // end of the list.
    const SorvikProject inserted = SorvikTimelineEngine::insertClip(clip, project.tracks[1].id, project);
    EXPECT_TRUE(stamped(inserted));
    ASSERT_EQ(inserted.tracks[1].clips.size(), 2u);
    EXPECT_EQ(inserted.tracks[1].clips[0], clip);

    // The location holds indices into this very project. They go stale once another edit adds,
    // removes or reorders clips.
    const auto location = SorvikTimelineEngine::findClip(clip.id, inserted);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->trackIndex, 1u);
    EXPECT_EQ(location->clipIndex, 0u);
    EXPECT_EQ(location->clip, clip);
    EXPECT_FALSE(SorvikTimelineEngine::findClip(ZarnUUID::random(), inserted));
    // An unknown track id gives back a project equal to the input, so the clip is dropped without
    // an error.
    EXPECT_EQ(SorvikTimelineEngine::insertClip(clip, ZarnUUID::random(), project), project);
}

// The clip covers 10 to 15 on the timeline and reads its source from second 3.
TEST(TimelineClipsTest, SplitClip) {
    const SorvikProject project = projectOf({trackOf({clipAt(10, 5, "Take", 0.8, 1.2, 3, 30)})});
    const ZarnUUID trackID = project.tracks[0].id;
    const ZarnUUID clipID = project.tracks[0].clips[0].id;
    // A split is refused 20 ms from either edge (10.02 and 14.98), outside the clip (9 and 16) and
    // for NaN. The result is then empty, so callers must test it before use.
    for (double at : {10.02, 14.98, 9.0, 16.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(SorvikTimelineEngine::splitClip(trackID, clipID, at, project)) << at;
    }
    EXPECT_FALSE(SorvikTimelineEngine::splitClip(trackID, ZarnUUID::random(), 12, project));
    EXPECT_FALSE(SorvikTimelineEngine::splitClip(ZarnUUID::random(), clipID, 12, project));

    // Cutting at 12 leaves 2 s on the left and 3 s on the right. The right piece reads on where
    // the left one stops: 3 + 2 = 5 in the source.
    const auto split = SorvikTimelineEngine::splitClip(trackID, clipID, 12, project);
    ASSERT_TRUE(split);
    EXPECT_TRUE(stamped(split->project));
    // A reference into the project held by `split`, as are `left` and `right` below, so `split`
    // has to outlive them.
    const std::vector<AudioClip>& halves = split->project.tracks[0].clips;
    ASSERT_EQ(halves.size(), 2u);
    const AudioClip& left = halves[0];
    const AudioClip& right = halves[1];
    EXPECT_EQ(left.id, split->leftClipID);
    EXPECT_EQ(right.id, split->rightClipID);
    EXPECT_EQ(left.name, "Take (A)");
    EXPECT_EQ(left.timelineStart, 10);
    EXPECT_EQ(left.duration, 2);
    EXPECT_EQ(left.sourceStart, 3);
    EXPECT_EQ(left.sourceTotalDuration, 30);
    // The outer fades survive since they fit in half their piece: 0.8 is below 2 / 2 and 1.2 below
    // 3 / 2. The two edges at the cut get a short 5 ms fade instead.
    EXPECT_EQ(left.fadeIn, 0.8);
    EXPECT_EQ(left.fadeOut, 0.005);
    EXPECT_EQ(right.name, "Take (B)");
    EXPECT_EQ(right.timelineStart, 12);
    EXPECT_EQ(right.duration, 3);
    EXPECT_EQ(right.sourceStart, 5);
    EXPECT_EQ(right.fadeIn, 0.005);
    EXPECT_EQ(right.fadeOut, 1.2);

    // Outer fades longer than half their piece are cut to that half.
    const SorvikProject longFades = projectOf({trackOf({clipAt(0, 10, "Long", 5, 5)})});
    // A cut at 1 makes pieces of 1 s and 9 s, so the 5 s fades shrink to 0.5 and 4.5.
    const auto cut = SorvikTimelineEngine::splitClip(longFades.tracks[0].id, longFades.tracks[0].clips[0].id, 1,
                                                     longFades);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->project.tracks[0].clips[0].fadeIn, 0.5);
    EXPECT_EQ(cut->project.tracks[0].clips[1].fadeOut, 4.5);
}

TEST(TimelineClipsTest, SplitAtPlayhead) {
    const SorvikProject project = projectOf({
        trackOf({clipAt(0, 4, "a1"), clipAt(4, 4, "a2")}),
        trackOf({clipAt(1, 6, "b1")}),
        trackOf({clipAt(5.99, 2, "c1")}), // the time is within 20 ms of its start
    });
    const ZarnUUID a1 = project.tracks[0].clips[0].id;

    // b1 runs from 1 to 7 and also holds second 2, but a selected clip that holds the time is
    // split alone. The newest id is that of its right half, now at index 1 in front of a2.
    const auto selected = SorvikTimelineEngine::splitAtPlayhead(2, a1, project);
    EXPECT_EQ(selected.splitCount, 1);
    EXPECT_EQ(selected.project.tracks[0].clips.size(), 3u);
    EXPECT_EQ(selected.project.tracks[1].clips.size(), 1u);
    EXPECT_EQ(selected.newestClipID, selected.project.tracks[0].clips[1].id);

    // The selected clip does not hold the time: every clip under it splits.
    const auto everywhere = SorvikTimelineEngine::splitAtPlayhead(6, a1, project);
    // a1 ends at 4, so the selection no longer narrows the split. a2 (4 to 8) and b1 (1 to 7) are
    // cut, while c1 starts only 10 ms before 6 and stays whole.
    EXPECT_EQ(everywhere.splitCount, 2);
    EXPECT_EQ(everywhere.project.tracks[0].clips.size(), 3u);
    EXPECT_EQ(everywhere.project.tracks[1].clips.size(), 2u);
    EXPECT_EQ(everywhere.project.tracks[2].clips.size(), 1u);
    // With several splits, the newest id belongs to the right half made on the last track that was
    // cut.
    EXPECT_EQ(everywhere.newestClipID, everywhere.project.tracks[1].clips[1].id);
    EXPECT_EQ(everywhere.project.tracks[1].clips[1].name, "b1 (B)");

    // Nothing under the time is a normal outcome, reported as a count of 0, no id and a project
    // equal to the input.
    const auto nothing = SorvikTimelineEngine::splitAtPlayhead(30, std::nullopt, project);
    EXPECT_EQ(nothing.splitCount, 0);
    EXPECT_FALSE(nothing.newestClipID);
    EXPECT_EQ(nothing.project, project);
}

// Moving the start shifts source start, timeline start and duration by the same limited delta, so
// the end stays where it was.
TEST(TimelineClipsTest, TrimStartKeepsTheEnd) {
    struct Case {
        double sourceStart, timelineStart, duration, delta;
        double wantSourceStart, wantTimelineStart, wantDuration;
    };
    // With source start 1, timeline start 3 and duration 4, a delta of -5 can only go back 1,
    // giving 0, 2 and 5. A delta of 10 stops at 4 - 0.05 = 3.95, giving 4.95, 6.95 and 0.05. NaN
    // counts as no movement.
    const Case cases[] = {
        {1, 3, 4, -5, 0, 2, 5},         // limited by the source start
        {4, 1, 4, -5, 3, 0, 5},         // limited by the timeline start
        {1, 3, 4, 10, 4.95, 6.95, 0.05}, // at most duration - 0.05
        {1, 3, 4, 1.5, 2.5, 4.5, 2.5},
        {1, 3, 4, std::numeric_limits<double>::quiet_NaN(), 1, 3, 4},
    };
    for (const Case& c : cases) {
        const SorvikProject project = projectOf({trackOf({clipAt(c.timelineStart, c.duration, "c", 1.5, 1.5,
                                                                 c.sourceStart, 60)})});
        const SorvikProject trimmed = SorvikTimelineEngine::trimClipStart(project.tracks[0].id,
                                                                          project.tracks[0].clips[0].id, c.delta, project);
        const AudioClip& clip = trimmed.tracks[0].clips[0];
        SCOPED_TRACE(testing::Message() << "delta " << c.delta);
        EXPECT_NEAR(clip.sourceStart, c.wantSourceStart, 1e-9);
        EXPECT_NEAR(clip.timelineStart, c.wantTimelineStart, 1e-9);
        EXPECT_NEAR(clip.duration, c.wantDuration, 1e-9);
        EXPECT_NEAR(clip.timelineEnd(), c.timelineStart + c.duration, 1e-9);
        // The clip starts with fades of 1.5 on both sides. They have to shrink with it: 2.5 s
        // leaves at most 1.25, and 0.05 s at most 0.025.
        EXPECT_LE(clip.fadeIn, clip.duration / 2);
        EXPECT_LE(clip.fadeOut, clip.duration / 2);
    }
}

TEST(TimelineClipsTest, TrimEndIsLimitedByTheSource) {
    // The source is 8 s long and the clip starts 2 s into it, so 6 s is the longest it can get.
    // 0.05 is the shortest, and here NaN falls to that minimum, whereas the start trim ignores it.
    const std::pair<double, double> cases[] = {{100, 6}, {0, 0.05}, {-3, 0.05}, {2, 2}, {std::nan(""), 0.05}};
    for (const auto& [newDuration, want] : cases) {
        const SorvikProject project = projectOf({trackOf({clipAt(5, 4, "c", 1.8, 1.9, 2, 8)})});
        const SorvikProject trimmed = SorvikTimelineEngine::trimClipEnd(project.tracks[0].id,
                                                                        project.tracks[0].clips[0].id, newDuration, project);
        const AudioClip& clip = trimmed.tracks[0].clips[0];
        EXPECT_EQ(clip.duration, want) << newDuration;
        EXPECT_EQ(clip.timelineStart, 5);
        // A fade is only ever cut down to half the new length, never stretched: at 6 s both keep
        // 1.8 and 1.9, at 2 s both become 1.
        EXPECT_EQ(clip.fadeIn, std::min(1.8, want / 2));
        EXPECT_EQ(clip.fadeOut, std::min(1.9, want / 2));
    }
}

TEST(TimelineClipsTest, MoveDuplicateAndPaste) {
    const SorvikProject project = projectOf({trackOf({clipAt(2, 3, "a"), clipAt(8, 1, "b")})});
    const ZarnUUID trackID = project.tracks[0].id;
    const AudioClip a = project.tracks[0].clips[0];

    // a leaves 2 for 20 and so passes b at 8: the list is put in order again after a move. A
    // negative target ends at 0.
    const SorvikProject moved = SorvikTimelineEngine::moveClip(trackID, a.id, 20, project);
    EXPECT_EQ(startsOf(moved.tracks[0]), (std::vector<double>{8, 20}));
    EXPECT_EQ(startsOf(SorvikTimelineEngine::moveClip(trackID, a.id, -4, project).tracks[0]),
              (std::vector<double>{0, 8}));

    // The copy starts where the original ends, 2 + 3 = 5, which places it before b at 8.
    const auto duplicate = SorvikTimelineEngine::duplicateClip(trackID, a.id, project);
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->clip.timelineStart, 5);
    EXPECT_EQ(duplicate->clip.name, "a Copy");
    EXPECT_NE(duplicate->clip.id, a.id);
    EXPECT_EQ(duplicate->project.tracks[0].clips[1], duplicate->clip);
    EXPECT_FALSE(SorvikTimelineEngine::duplicateClip(trackID, ZarnUUID::random(), project));

    // Pasting keeps the name, unlike duplicating, but also gives a new id, since the same clip may
    // be pasted more than once. The start is floored at 0, ahead of a at 2.
    const auto pasted = SorvikTimelineEngine::pasteClip(a, trackID, -4, project);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->clip.timelineStart, 0);
    EXPECT_EQ(pasted->clip.name, "a");
    EXPECT_NE(pasted->clip.id, a.id);
    EXPECT_EQ(pasted->project.tracks[0].clips[0], pasted->clip);
    EXPECT_FALSE(SorvikTimelineEngine::pasteClip(a, ZarnUUID::random(), 1, project));
}

TEST(TimelineClipsTest, DeleteAndRippleDelete) {
    const SorvikProject project = projectOf({trackOf({clipAt(0, 5, "a"), clipAt(5, 5, "b"), clipAt(10, 5, "c")}),
                                             trackOf({clipAt(12, 1, "other")})});
    const ZarnUUID trackID = project.tracks[0].id;
    const ZarnUUID middle = project.tracks[0].clips[1].id;

    // A plain delete leaves the gap open: c stays at 10.
    const SorvikProject deleted = SorvikTimelineEngine::deleteClip(trackID, middle, project);
    EXPECT_EQ(startsOf(deleted.tracks[0]), (std::vector<double>{0, 10}));
    // An unknown clip on a known track still stamps the project, although its tracks are
    // unchanged; an unknown track gives back a project equal to the input.
    const SorvikProject unknownClip = SorvikTimelineEngine::deleteClip(trackID, ZarnUUID::random(), project);
    EXPECT_TRUE(stamped(unknownClip));
    EXPECT_EQ(unknownClip.tracks, project.tracks);
    EXPECT_EQ(SorvikTimelineEngine::deleteClip(ZarnUUID::random(), middle, project), project);

    // Closing the gap pulls c back by the 5 s of the removed clip, from 10 to 5. Other tracks do
    // not follow, so the clip at 12 keeps its place.
    const SorvikProject rippled = SorvikTimelineEngine::rippleDeleteClip(trackID, middle, project);
    EXPECT_EQ(startsOf(rippled.tracks[0]), (std::vector<double>{0, 5}));
    EXPECT_EQ(rippled.tracks[0].clips[1].name, "c");
    EXPECT_EQ(startsOf(rippled.tracks[1]), (std::vector<double>{12}));
    EXPECT_EQ(SorvikTimelineEngine::rippleDeleteClip(trackID, ZarnUUID::random(), project), project);

    // A clip starting inside the removed one moves by the full length, floored at 0.
    const SorvikProject overlapping = projectOf({trackOf({clipAt(1, 5, "long"), clipAt(2, 1, "inside")})});
    // "inside" starts at 2 and would go to 2 - 5 = -3, hence the floor.
    const SorvikProject pulled = SorvikTimelineEngine::rippleDeleteClip(
        overlapping.tracks[0].id, overlapping.tracks[0].clips[0].id, overlapping);
    EXPECT_EQ(startsOf(pulled.tracks[0]), (std::vector<double>{0}));
}

TEST(TimelineAlignTest, AlignTrackAndProject) {
    const SorvikProject project = projectOf({trackOf({clipAt(9, 3, "b"), clipAt(4, 2, "a")}),
                                             trackOf({clipAt(7, 1, "x")})});
    // Clips are packed by start time, not by their place in the list: a comes first although b was
    // listed before it. a takes 1 to 3, then the gap of 0.5 puts b at 3.5.
    const SorvikProject packed = SorvikTimelineEngine::autoAlignTrack(project.tracks[0].id, 1, 0.5, project);
    EXPECT_EQ(startsOf(packed.tracks[0]), (std::vector<double>{1, 3.5}));
    EXPECT_EQ(packed.tracks[0].clips[0].name, "a");
    EXPECT_EQ(packed.tracks[1], project.tracks[1]);
    EXPECT_EQ(SorvikTimelineEngine::autoAlignTrack(ZarnUUID::random(), 0, 0, project), project);

    // With true, each track is packed from 0 on its own. The negative gap counts as 0, so b
    // follows a directly at 2 with no overlap.
    const SorvikProject everyTrack = SorvikTimelineEngine::autoAlignProject(project, true, -1);
    EXPECT_EQ(startsOf(everyTrack.tracks[0]), (std::vector<double>{0, 2}));
    EXPECT_EQ(startsOf(everyTrack.tracks[1]), (std::vector<double>{0}));
    const SorvikProject noTracks = projectOf({});
    EXPECT_EQ(SorvikTimelineEngine::autoAlignProject(noTracks, true, 1), noTracks);

    // With false, the project moves as one block: the earliest start, 2, goes to 0 and 7 becomes
    // 5. Distances between tracks survive and the gap of 99 plays no part.
    const SorvikProject shifted = SorvikTimelineEngine::autoAlignProject(
        projectOf({trackOf({clipAt(2, 1)}), trackOf({clipAt(7, 1)})}), false, 99);
    EXPECT_EQ(startsOf(shifted.tracks[0]), (std::vector<double>{0}));
    EXPECT_EQ(startsOf(shifted.tracks[1]), (std::vector<double>{5}));
    // An earliest start of half a millisecond already counts as zero, so nothing moves.
    const SorvikProject nearZero = projectOf({trackOf({clipAt(0.0005, 1), clipAt(3, 1)})});
    EXPECT_EQ(SorvikTimelineEngine::autoAlignProject(nearZero, false, 0), nearZero);
    const SorvikProject empty = projectOf({trackOf({})});
    EXPECT_EQ(SorvikTimelineEngine::autoAlignProject(empty, false, 0), empty);
}

TEST(TimelineChaptersTest, AddRemoveUpdate) {
    const SorvikProject project = projectOf({}, {ChapterMarker(ZarnUUID::random(), "One", 10, ""),
                                                 ChapterMarker(ZarnUUID::random(), "Two", 20, "")});
    // A title of nothing but whitespace is replaced by a number taken from the chapter count, 2 +
    // 1, not from the position: the one added at 0 is "Chapter 3" as well.
    const auto blank = SorvikTimelineEngine::addChapter("   ", 20, "n", project);
    EXPECT_EQ(blank.chapter.title, "Chapter 3");
    EXPECT_EQ(blank.project.chapters[2], blank.chapter); // after the chapter already at 20 s
    EXPECT_EQ(SorvikTimelineEngine::addChapter(" \n\t", 0, "", project).chapter.title, "Chapter 3");
    // Whitespace is looked at only to find blank titles. A title with other text is stored
    // untrimmed.
    EXPECT_EQ(SorvikTimelineEngine::addChapter("  Hi  ", 0, "", project).chapter.title, "  Hi  ");
    const auto early = SorvikTimelineEngine::addChapter("Cold open", -5, "", project);
    EXPECT_EQ(early.chapter.time, 0);
    EXPECT_EQ(early.project.chapters[0], early.chapter);

    // Moving "One" from 10 to 30 takes it past "Two" at 20, so an update has to sort the chapters
    // again.
    ChapterMarker moved = project.chapters[0];
    moved.time = 30;
    const SorvikProject updated = SorvikTimelineEngine::updateChapter(moved, project);
    EXPECT_EQ(updated.chapters[1], moved);
    EXPECT_EQ(SorvikTimelineEngine::updateChapter(ChapterMarker(ZarnUUID::random(), "x", 1, ""), project), project);

    const SorvikProject removed = SorvikTimelineEngine::removeChapter(project.chapters[0].id, project);
    EXPECT_EQ(removed.chapters.size(), 1u);
    // Removing an unknown chapter still stamps the project, whereas updating one gives back an
    // equal project.
    EXPECT_TRUE(stamped(SorvikTimelineEngine::removeChapter(ZarnUUID::random(), project)));
}

TEST(TimelineAudibilityTest, MuteWinsOverSolo) {
    auto track = [](const char* name, bool muted, bool solo) {
        return AudioTrack(ZarnUUID::random(), name, 1, 0, muted, solo, false, SorvikTrackColor::coral, {});
    };
    auto names = [](const std::vector<AudioTrack>& tracks) {
        std::string joined;
        for (const AudioTrack& t : tracks) {
            joined += t.name;
        }
        return joined;
    };
    // Without a solo, every unmuted track sounds. One solo is enough to silence the tracks without
    // it, even if the soloed track is itself muted: in the third case A is muted and B is not
    // soloed, so nothing is left.
    const std::pair<std::vector<AudioTrack>, const char*> cases[] = {
        {{track("A", false, false), track("B", true, false), track("C", false, false)}, "AC"},
        {{track("A", false, true), track("B", false, false), track("C", false, true)}, "AC"},
        {{track("A", true, true), track("B", false, false)}, ""},
        {{}, ""},
    };
    for (const auto& [tracks, expected] : cases) {
        EXPECT_EQ(names(SorvikTimelineEngine::audibleTracks(projectOf(tracks))), expected);
    }
}

TEST(TimelineEditsTest, EditsNeverTouchTheInputAndStampTheResult) {
    const SorvikProject project = projectOf({trackOf({clipAt(0, 4, "a")})});
    const SorvikProject copy = project;
    const ZarnUUID trackID = project.tracks[0].id;
    const ZarnUUID clipID = project.tracks[0].clips[0].id;
    // Each call starts from the same project, not from the result before it, so the ripple delete
    // cannot take the clip away from the edits that follow.
    const SorvikProject results[] = {
        SorvikTimelineEngine::trimClipStart(trackID, clipID, 1, project),
        SorvikTimelineEngine::trimClipEnd(trackID, clipID, 2, project),
        SorvikTimelineEngine::moveClip(trackID, clipID, 3, project),
        SorvikTimelineEngine::rippleDeleteClip(trackID, clipID, project),
        SorvikTimelineEngine::autoAlignTrack(trackID, 1, 0, project),
        SorvikTimelineEngine::insertClip(clipAt(1, 1), trackID, project),
    };
    for (const SorvikProject& result : results) {
        EXPECT_TRUE(stamped(result));
    }
    // The ids are part of the copy, so this also catches a clip of the input being replaced.
    EXPECT_EQ(project, copy);
}
