/*
 * Finds silent spans in audio and cuts them out of a clip on the timeline. Samples from a buffer,
 * or from a file block by block, go through a SilenceGate, which gives spans in seconds of the
 * source. detectSilencesForClip limits those spans to the part a clip uses and shifts them to
 * timeline seconds, the form rippleTrimSilences expects. The trim splits the clip into its
 * remaining pieces and closes up the track in a copy of the project, leaving the one passed in
 * untouched.
 */
#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/Editing/SilenceGate.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikClamping.hpp"

namespace SilenceDetectorEngine {

namespace {

// Regions shorter than this are not worth a cut.
constexpr double shortestRegion = SilenceGate::shortestRegion;
// Speech this short between two silences goes with them.
constexpr double shortestPiece = 0.02;
// Longest fade at a cut between two pieces, so that the joins do not click.
constexpr double innerFadeSeconds = 0.005;
constexpr double shortestClip = 0.01;
// A later clip that starts this close before the trimmed clip's end still moves with it.
constexpr double followingClipTolerance = 0.001;

} // namespace

// Channels of unequal length are read only as far as the shorter one.
std::vector<SilenceSpan> detectSilenceSpans(std::span<const float> left, std::span<const float> right,
                                            double sampleRate, const GateSettings& settings) {
    SilenceGate gate(sampleRate, settings);
    gate.add(left.data(), right.data(), std::min(left.size(), right.size()));
    return gate.finish();
}

namespace {

GateSettings gateSettings(const SilenceDetectionConfig& config) {
    return GateSettings{config.thresholdDB, config.minSilenceDuration, config.speechPadding};
}

std::vector<SilenceSpan> spansOf(const StereoPCMBuffer& buffer, const SilenceDetectionConfig& config) {
    return detectSilenceSpans(buffer.left, buffer.right, buffer.sampleRate, gateSettings(config));
}

// A stretch of timeline seconds, used for the silences as well as for the speech left between
// them.
struct Piece {
    double start;
    double end;
};

} // namespace

std::vector<SilenceRegion> detectSilences(const StereoPCMBuffer& buffer, const SilenceDetectionConfig& config) {
    std::vector<SilenceRegion> regions;
    for (const SilenceSpan& span : spansOf(buffer, config)) {
        regions.emplace_back(ZarnUUID::random(), span.start, span.end, span.averageDB);
    }
    return regions;
}

// The gate needs the sample rate, which is known only once the first block arrives, so it is made
// there; a file that gives no block has no spans. A stop request is noticed at the next block and
// leaves as the cancelled error, without partial results.
std::vector<SilenceSpan> detectSilenceSpansOfFile(const std::filesystem::path& url, const SilenceDetectionConfig& config,
                                                  std::stop_token stop) {
    std::optional<SilenceGate> gate;
    AudioDSPEngine::streamStereoBlocks(url, std::nullopt, 1 << 16, [&](const AudioDSPEngine::StereoBlock& block) {
        if (stop.stop_requested()) throw AudioDSPError::cancelled();
        if (!gate) gate.emplace(block.sampleRate, gateSettings(config));
        gate->add(block.left, block.right, block.frameCount);
    });
    return gate ? gate->finish() : std::vector<SilenceSpan>{};
}

std::vector<SilenceRegion> detectSilencesForClip(const AudioClip& clip, const StereoPCMBuffer& sourceBuffer,
                                                 const SilenceDetectionConfig& config) {
    return detectSilencesForClip(clip, spansOf(sourceBuffer, config));
}

// For a clip that starts at 10 s in its source, lasts 5 s and sits at 30 s on the timeline, a span
// from 9 to 12 is cut to 10 to 12 and becomes a region from 30 to 32.
std::vector<SilenceRegion> detectSilencesForClip(const AudioClip& clip, const std::vector<SilenceSpan>& sourceSpans) {
    std::vector<SilenceRegion> regions;
    const double sourceStart = clip.sourceStart;
    const double sourceEnd = clip.sourceStart + clip.duration;
    for (const SilenceSpan& span : sourceSpans) {
        const double start = std::max(span.start, sourceStart);
        const double end = std::min(span.end, sourceEnd);
        // Written as a negation so that a NaN length is dropped too. A span outside the clip has a
        // negative length here and goes the same way.
        if (!(end - start >= shortestRegion)) {
            continue;
        }
        const double timelineStart = std::max(start - sourceStart + clip.timelineStart, 0.0);
        regions.emplace_back(ZarnUUID::random(), timelineStart,
                             std::max(end - sourceStart + clip.timelineStart, timelineStart), span.averageDB);
    }
    return regions;
}

// An unknown track or clip, or no usable silence, gives the project back as it was with nothing
// removed.
RippleTrimResult rippleTrimSilences(const ZarnUUID& trackID, const ZarnUUID& clipID,
                                    const std::vector<SilenceRegion>& timelineSilences, double retainedGap,
                                    const SorvikProject& project) {
    const auto track = std::find_if(project.tracks.begin(), project.tracks.end(),
                                    [&](const AudioTrack& candidate) { return candidate.id == trackID; });
    if (track == project.tracks.end()) {
        return {project, 0.0, 0, 0};
    }
    const auto found = std::find_if(track->clips.begin(), track->clips.end(),
                                    [&](const AudioClip& candidate) { return candidate.id == clipID; });
    if (found == track->clips.end()) {
        return {project, 0.0, 0, 0};
    }
    const AudioClip clip = *found;
    const std::size_t trackIndex = static_cast<std::size_t>(track - project.tracks.begin());
    // Kept as positions because the iterators belong to the project passed in, while the edit is
    // made in a copy.
    const std::size_t clipIndex = static_cast<std::size_t>(found - track->clips.begin());
    const double clipStart = clip.timelineStart;
    const double clipEnd = clip.timelineStart + clip.duration;

    std::vector<Piece> silences;
    for (const SilenceRegion& region : timelineSilences) {
        const double start = std::max({region.start(), clipStart, 0.0});
        // A region outside the clip collapses to zero length here and fails the test below.
        const double end = std::max(std::min(region.end(), clipEnd), start);
        if (end - start >= shortestRegion) {
            silences.push_back({start, end});
        }
    }
    // The walk below finds speech by looking at what lies between neighbours, so it needs the
    // silences by start.
    std::stable_sort(silences.begin(), silences.end(),
                     [](const Piece& left, const Piece& right) { return left.start < right.start; });
    const int keptRegions = static_cast<int>(silences.size());
    if (silences.empty()) {
        return {project, 0.0, 0, 1};
    }

    std::vector<Piece> speech;
    double cursor = clipStart;
    for (const Piece& silence : silences) {
        if (silence.start - cursor > shortestPiece) {
            speech.push_back({cursor, silence.start});
        }
        // The maximum keeps a silence nested in an earlier one from moving the cursor back. In a
        // clip from 0 to 10 with silences 2 to 4 and 3 to 3.5, the speech is 0 to 2 and 4 to 10.
        cursor = std::max(cursor, silence.end);
    }
    if (clipEnd - cursor > shortestPiece) {
        speech.push_back({cursor, clipEnd});
    }
    // Nothing worth keeping is left, so the whole clip is removed and its full duration counts as
    // removed.
    if (speech.empty()) {
        return {SorvikTimelineEngine::rippleDeleteClip(trackID, clipID, project), clip.duration, keptRegions, 0};
    }

    const double gap = std::max(retainedGap, 0.0);
    const std::size_t pieceCount = speech.size();
    std::vector<AudioClip> pieces;
    // The first piece takes the clip's old start, so silence at the head closes up without a gap.
    // For a clip from 0 to 10 with silence from 4 to 6 and a gap of 0.5, the pieces lie at 0 to 4
    // and 4.5 to 8.5, and 1.5 s is removed.
    double position = clipStart;
    for (std::size_t index = 0; index < pieceCount; ++index) {
        const Piece& piece = speech[index];
        const double length = piece.end - piece.start;
        const double duration = std::max(length, shortestClip);
        // The piece moves on the timeline but must still play the same audio, so its source offset
        // comes from where it lay before the trim.
        const double sourceStart = std::max(clip.sourceStart + (piece.start - clipStart), 0.0);
        const bool first = index == 0;
        const bool last = index + 1 == pieceCount;
        // The clip's own fades survive only at its outer edges, limited to half the piece so that
        // fade-in and fade-out cannot overlap.
        const double fadeInLimit = first ? std::min(length / 2.0, clip.fadeIn) : std::min(length / 4.0, innerFadeSeconds);
        const double fadeOutLimit = last ? std::min(length / 2.0, clip.fadeOut) : std::min(length / 4.0, innerFadeSeconds);
        pieces.push_back(AudioClip::stored(
            ZarnUUID::random(), pieceCount == 1 ? clip.name : clip.name + " #" + std::to_string(index + 1),
            clip.sourcePath, sourceStart, duration, std::max(clip.sourceTotalDuration, sourceStart + duration),
            std::max(position, 0.0), clampedToRange(clip.gainDB, -48.0, 24.0), std::max(std::min(duration / 2.0, fadeInLimit), 0.0),
            std::max(std::min(duration / 2.0, fadeOutLimit), 0.0), clampedToRange(clip.playbackRate, 0.5, 2.0),
            clampedToRange(clip.pitchSemitones, -12.0, 12.0)));
        position += length;
        if (!last) {
            // A gap wider than the silence it stands for would push the clip past its own end.
            position += std::min(gap, speech[index + 1].start - piece.end);
        }
    }
    // Measured from where the last piece really ends, so silence at the clip's tail is counted as
    // well.
    const double newEnd = pieces.back().timelineStart + pieces.back().duration;
    const double removed = std::max(clipEnd - newEnd, 0.0);

    SorvikProject result = project;
    std::vector<AudioClip>& clips = result.tracks[trackIndex].clips;
    // The old clip goes before the shift and the pieces come in after it, since they already have
    // their final places. With the clip's end at 10 and 1.5 s removed, a clip at 12 moves to 10.5.
    // Other tracks stay where they are.
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(clipIndex));
    for (AudioClip& later : clips) {
        if (later.timelineStart >= clipEnd - followingClipTolerance) {
            later.timelineStart = std::max(later.timelineStart - removed, 0.0);
        }
    }
    clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(clipIndex), pieces.begin(), pieces.end());
    AudioTrack::sortClips(clips);
    result.updatedAt = std::chrono::system_clock::now();
    return {std::move(result), removed, keptRegions, static_cast<int>(pieceCount)};
}

// Overlapping regions count in full each, and a region that ends before it starts counts as 0.
double totalSilenceDuration(const std::vector<SilenceRegion>& regions) {
    double total = 0.0;
    for (const SilenceRegion& region : regions) {
        total += std::max(region.end() - region.start(), 0.0);
    }
    return total;
}

} // namespace SilenceDetectorEngine
