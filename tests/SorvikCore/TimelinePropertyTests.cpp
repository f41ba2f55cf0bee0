/*
 * Walks through long chains of random edits and checks after each step that the timeline still
 * obeys its rules. RandomEditor picks an edit and applies it to the latest project, and
 * expectInvariants looks at the outcome. Each state is kept in a list while the undo manager
 * records the same steps, so the list later serves as the truth for undoing all the way back and
 * redoing all the way forward.
 */
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Services/SorvikUndoManager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace {

// Random edits drawn from a fixed seed, each on whatever the project holds now.
class RandomEditor {
public:
    // The seed fixes the generator, so a failing walk can be repeated with the same build. The
    // standard leaves the distributions' exact output to the library, so another toolchain may
    // walk differently.
    explicit RandomEditor(std::uint32_t seed) : random_(seed) {}

    // One edit and its name; may leave the project unchanged when it finds nothing to do.
    std::pair<std::string, SorvikProject> edit(const SorvikProject& project) {
        // Both are drawn before the switch, whichever edit follows. Moving these draws changes the
        // rest of the walk for a given seed.
        const auto track = anyTrack(project);
        const auto clip = anyClip(project);
        // Cases that find nothing to work on break out to the track alignment at the end. Two of
        // the 18 numbers insert a clip, so the project tends not to run dry.
        switch (pick(0, 17)) {
        case 0: return {"Add Track", SorvikTimelineEngine::addTrack(project).project};
        // With no track to choose, a random id stands in, which exercises the path for unknown
        // ids.
        case 1: return {"Remove Track", SorvikTimelineEngine::removeTrack(track.value_or(ZarnUUID::random()), project)};
        case 2: return {"Arm Track", SorvikTimelineEngine::armTrack(track.value_or(ZarnUUID::random()), project)};
        case 3:
        case 4:
            if (!track) break;
            return {"Insert Clip", SorvikTimelineEngine::insertClip(newClip(), *track, project)};
        case 5:
            if (!clip) break;
            // The time is drawn from the whole minute, not from inside the clip, so many attempts
            // miss and fall through.
            if (auto split = SorvikTimelineEngine::splitClip(clip->first, clip->second, time(), project)) {
                return {"Split Clip", split->project};
            }
            break;
        case 6: return {"Split at Playhead", SorvikTimelineEngine::splitAtPlayhead(time(), std::nullopt, project).project};
        case 7:
            if (!clip) break;
            return {"Trim Start", SorvikTimelineEngine::trimClipStart(clip->first, clip->second, offset(), project)};
        case 8:
            if (!clip) break;
            return {"Trim End", SorvikTimelineEngine::trimClipEnd(clip->first, clip->second, offset(), project)};
        case 9:
            if (!clip) break;
            return {"Move Clip", SorvikTimelineEngine::moveClip(clip->first, clip->second, offset(), project)};
        case 10:
            if (!clip) break;
            if (auto copy = SorvikTimelineEngine::duplicateClip(clip->first, clip->second, project)) {
                return {"Duplicate Clip", copy->project};
            }
            break;
        case 11:
            if (!track) break;
            if (auto pasted = SorvikTimelineEngine::pasteClip(newClip(), *track, offset(), project)) {
                return {"Paste Clip", pasted->project};
            }
            break;
        case 12:
            if (!clip) break;
            return {"Delete Clip", SorvikTimelineEngine::deleteClip(clip->first, clip->second, project)};
        case 13:
            if (!clip) break;
            return {"Ripple Delete", SorvikTimelineEngine::rippleDeleteClip(clip->first, clip->second, project)};
        case 14: return {"Align", SorvikTimelineEngine::autoAlignProject(project, pick(0, 1) == 1, offset())};
        case 15: return {"Add Chapter", SorvikTimelineEngine::addChapter(pick(0, 1) ? "" : "Talk", offset(), "", project).project};
        case 16:
            if (project.chapters.empty()) break;
            return {"Remove Chapter", SorvikTimelineEngine::removeChapter(
                                          project.chapters[pick(0, static_cast<int>(project.chapters.size()) - 1)].id, project)};
        case 17:
            if (project.chapters.empty()) break;
            {
                ChapterMarker moved = project.chapters.front();
                // The floor is applied here, before the call, because the marker is handed over as
                // a finished value.
                moved.time = std::max(0.0, offset());
                return {"Move Chapter", SorvikTimelineEngine::updateChapter(moved, project)};
            }
        }
        return {"Align Track", track ? SorvikTimelineEngine::autoAlignTrack(*track, offset(), offset(), project) : project};
    }

private:
    // Both ends are included and low must not exceed high, so callers rule out an empty list
    // before asking for size - 1.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    double time() { return std::uniform_real_distribution<double>(0, 60)(random_); }
    // About a fifth of the values are negative, which drives the edits into their lower limits.
    double offset() { return std::uniform_real_distribution<double>(-10, 40)(random_); }

    AudioClip newClip() {
        const double duration = std::uniform_real_distribution<double>(0, 12)(random_);
        // The values run past the valid range: dividing by 4 gives fades from -2.5 up to 10, even
        // on a very short clip. expectInvariants still demands 0 up to half the duration. The
        // source total is never below the duration, as time() adds 0 or more.
        return AudioClip(ZarnUUID::random(), "Take", "/audio/take.wav", offset(), duration, duration + time(), time(),
                         offset(), offset() / 4, offset() / 4, 1, 0);
    }

    std::optional<ZarnUUID> anyTrack(const SorvikProject& project) {
        if (project.tracks.empty()) return std::nullopt;
        return project.tracks[pick(0, static_cast<int>(project.tracks.size()) - 1)].id;
    }

    // Flattens all tracks into one list first, so each clip is equally likely and a track with
    // many clips is hit more often.
    std::optional<std::pair<ZarnUUID, ZarnUUID>> anyClip(const SorvikProject& project) {
        std::vector<std::pair<ZarnUUID, ZarnUUID>> clips;
        for (const AudioTrack& track : project.tracks) {
            for (const AudioClip& clip : track.clips) {
                clips.emplace_back(track.id, clip.id);
            }
        }
        if (clips.empty()) return std::nullopt;
        return clips[pick(0, static_cast<int>(clips.size()) - 1)];
    }

    std::mt19937 random_;
};

void expectInvariants(const SorvikProject& project, const std::string& step) {
    SCOPED_TRACE(step);
    for (const AudioTrack& track : project.tracks) {
        for (std::size_t index = 0; index < track.clips.size(); ++index) {
            const AudioClip& clip = track.clips[index];
            EXPECT_GT(clip.duration, 0);
            EXPECT_GE(clip.timelineStart, 0);
            EXPECT_GE(clip.fadeIn, 0);
            // The tiny allowance absorbs rounding when a fade sits exactly at half the duration.
            EXPECT_LE(clip.fadeIn, clip.duration / 2 + 1e-12);
            EXPECT_LE(clip.fadeOut, clip.duration / 2 + 1e-12);
            // Equal starts are allowed: clips may overlap or begin together, only the order
            // counts.
            if (index > 0) {
                EXPECT_LE(track.clips[index - 1].timelineStart, clip.timelineStart);
            }
        }
    }
    for (std::size_t index = 1; index < project.chapters.size(); ++index) {
        EXPECT_LE(project.chapters[index - 1].time, project.chapters[index].time);
    }
}

} // namespace

TEST(TimelinePropertyTest, RandomEditsKeepInvariantsAndUndoRestoresEveryStep) {
    for (std::uint32_t seed : {1u, 7u, 2026u}) {
        RandomEditor editor(seed);
        // The 80 matches the number of steps below. The test undoes every one of them, so raise
        // both together.
        SorvikUndoManager history(80);
        std::vector<SorvikProject> timeline{SorvikProject::starterSession()};
        std::set<std::string> effectiveActions;
        for (int step = 0; step < 80; ++step) {
            auto [action, next] = editor.edit(timeline.back());
            if (next != timeline.back()) {
                effectiveActions.insert(action);
            }
            expectInvariants(next, "seed " + std::to_string(seed) + ", step " + std::to_string(step) + " " + action);
            // Records the state before the edit, so this must come before push_back makes `next`
            // the last one. Steps that changed nothing are recorded too, keeping one history entry
            // per step.
            history.recordState(action, timeline.back());
            timeline.push_back(std::move(next));
        }
        // The walk is only worth something if most kinds of edit actually changed the project.
        EXPECT_GE(effectiveActions.size(), 12u) << "seed " << seed;
        // Undo is handed the current state and must return the one before it. Stopping above 0
        // keeps index - 1 in range.
        for (std::size_t index = timeline.size() - 1; index > 0; --index) {
            const std::optional<SorvikProject> restored = history.undo(timeline[index]);
            // An assertion rather than an expectation, as the next line dereferences the optional.
            ASSERT_TRUE(restored);
            ASSERT_EQ(*restored, timeline[index - 1]) << "undo to step " << index - 1;
        }
        EXPECT_FALSE(history.canUndo());
        for (std::size_t index = 1; index < timeline.size(); ++index) {
            const std::optional<SorvikProject> restored = history.redo(timeline[index - 1]);
            ASSERT_TRUE(restored);
            ASSERT_EQ(*restored, timeline[index]) << "redo to step " << index;
        }
        EXPECT_FALSE(history.canRedo());
    }
}
