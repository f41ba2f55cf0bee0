/*
 * Finds the stretches of audio that stay under a level threshold and cuts them out of a timeline
 * clip. Detection measures short windows of both channels, joins neighbouring quiet ones into runs
 * and reports each run that is long enough in seconds of the buffer. For a clip, those spans are
 * limited to the part of the source it uses and moved to its place on the timeline. The trim works
 * in timeline seconds, so it has to be given regions made for the clip as it lies in the same
 * project. No state is kept between calls, and the trim returns a new project and leaves its
 * argument as it was.
 */
#include "SorvikCore/Engine/SilenceDetectorEngine.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "SorvikCore/Engine/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikClamping.hpp"

namespace SilenceDetectorEngine {

namespace {

constexpr double windowSeconds = 0.01;
constexpr double levelFloorAmplitude = 0.000001;
// Stands in for the level of a window whose RMS is at or under the floor amplitude. The logarithm
// of zero is minus infinity and would spoil the average of the whole run.
constexpr double levelFloorDB = -96.0;
// A silence this close to either end of the source keeps that edge unpadded.
constexpr double edgeTolerance = 0.015;
constexpr double shortestRegion = 0.05;
// Speech this short between two silences goes with them.
constexpr double shortestPiece = 0.02;
constexpr double innerFadeSeconds = 0.005;
constexpr double shortestClip = 0.01;
// A later clip that starts this close before the trimmed clip's end still moves with it.
constexpr double followingClipTolerance = 0.001;

// Sum of squares with independent partial sums, so the loop pipelines and vectorises
// without reassociation flags.
double sumOfSquares(const float* samples, std::size_t count) noexcept {
    constexpr std::size_t lanes = 8;
    // At 48 kHz a 10 ms window has 480 frames, so each float partial adds only 60 squares before
    // the eight are joined in double.
    float partial[lanes] = {};
    std::size_t index = 0;
    for (; index + lanes <= count; index += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const float sample = samples[index + lane];
            partial[lane] += sample * sample;
        }
    }
    double total = 0.0;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        total += partial[lane];
    }
    // Takes the frames that do not fill a group of eight: of 441 frames, 55 groups cover 440 and
    // one is left.
    for (; index < count; ++index) {
        const double sample = samples[index];
        total += sample * sample;
    }
    return total;
}

// A run of quiet windows not yet ended. The sum is of decibel values, so the reported average is a
// mean of levels, not the level of the mean energy.
struct OpenRun {
    std::size_t firstSample = 0;
    std::size_t windowCount = 0;
    double levelSum = 0.0;
};

} // namespace

// Gives spans in rising order, in seconds from the start of the buffer. Channels of unequal length
// are read up to the shorter one; an empty buffer or a rate that is not finite and positive gives
// no spans.
std::vector<SilenceSpan> detectSilenceSpans(std::span<const float> left, std::span<const float> right,
                                            double sampleRate, const GateSettings& settings) {
    std::vector<SilenceSpan> spans;
    const std::size_t frameCount = std::min(left.size(), right.size());
    if (frameCount == 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
        return spans;
    }
    // At least one frame, or the loop below would never advance. The comparison with the buffer
    // length is made in double, before the cast, so an oversized value is never converted to an
    // integer.
    const double roundedWindow = std::max(std::round(sampleRate * windowSeconds), 1.0);
    const std::size_t windowLength = roundedWindow >= static_cast<double>(frameCount)
                                         ? frameCount
                                         : static_cast<std::size_t>(roundedWindow);
    const double bufferDuration = static_cast<double>(frameCount) / sampleRate;

    // The minimum duration is tested on the silence as measured, before padding. With 0.1 s of
    // padding, a silence from 1.0 to 1.6 s is reported as 1.1 to 1.5 s, leaving room around the
    // speech on both sides.
    auto closeRun = [&](const OpenRun& run, double silenceEnd, bool atBufferEnd) {
        const double silenceStart = static_cast<double>(run.firstSample) / sampleRate;
        if (silenceEnd - silenceStart < settings.minSilenceDuration) {
            return;
        }
        const double paddedStart =
            silenceStart <= edgeTolerance ? silenceStart : silenceStart + settings.speechPadding;
        const double paddedEnd = atBufferEnd || bufferDuration - silenceEnd <= edgeTolerance
                                     ? silenceEnd
                                     : silenceEnd - settings.speechPadding;
        // Padding can use up a short silence or even turn it negative: 0.22 s less 0.09 s at each
        // side leaves 0.04 s, which is dropped.
        if (paddedEnd - paddedStart >= shortestRegion) {
            const double start = std::max(paddedStart, 0.0);
            spans.push_back(SilenceSpan{
                start, std::max(paddedEnd, start),
                run.levelSum / static_cast<double>(std::max<std::size_t>(run.windowCount, 1))});
        }
    };

    std::optional<OpenRun> run;
    for (std::size_t first = 0; first < frameCount; first += windowLength) {
        // The last window may be shorter, so the mean below divides by the frames really read.
        const std::size_t count = std::min(windowLength, frameCount - first);
        // The louder channel decides, so speech on one side alone keeps a window from counting as
        // silent.
        const double louderMeanSquare =
            std::max(sumOfSquares(left.data() + first, count), sumOfSquares(right.data() + first, count)) /
            static_cast<double>(count);
        const double louderRMS = std::sqrt(louderMeanSquare);
        const double level = louderRMS > levelFloorAmplitude ? 20.0 * std::log10(louderRMS) : levelFloorDB;
        if (level < settings.thresholdDB) {
            if (run) {
                ++run->windowCount;
                run->levelSum += level;
            } else {
                run = OpenRun{first, 1, level};
            }
        } else if (run) {
            // The run ends where the first loud window begins, so edges fall on window boundaries.
            closeRun(*run, static_cast<double>(first) / sampleRate, false);
            run.reset();
        }
    }
    // A silence that lasts to the end meets no loud window to close it.
    if (run) {
        closeRun(*run, bufferDuration, true);
    }
    return spans;
}

namespace {

GateSettings gateSettings(const SilenceDetectionConfig& config) {
    return GateSettings{config.thresholdDB, config.minSilenceDuration, config.speechPadding};
}

std::vector<SilenceSpan> spansOf(const StereoPCMBuffer& buffer, const SilenceDetectionConfig& config) {
    return detectSilenceSpans(buffer.left, buffer.right, buffer.sampleRate, gateSettings(config));
}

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

// Detection runs over the whole source, so the minimum duration applies to the full silence even
// where the clip shows only part of it. An edge made by the clip's own boundary gets no padding.
std::vector<SilenceRegion> detectSilencesForClip(const AudioClip& clip, const StereoPCMBuffer& sourceBuffer,
                                                 const SilenceDetectionConfig& config) {
    std::vector<SilenceRegion> regions;
    const double sourceStart = clip.sourceStart;
    const double sourceEnd = clip.sourceStart + clip.duration;
    for (const SilenceSpan& span : spansOf(sourceBuffer, config)) {
        const double start = std::max(span.start, sourceStart);
        const double end = std::min(span.end, sourceEnd);
        if (!(end - start >= shortestRegion)) {
            continue;
        }
        // With a clip that reads its source from 10 s and lies at 30 s, a silence starting at 12 s
        // in the source starts at 32 s on the timeline.
        const double timelineStart = std::max(start - sourceStart + clip.timelineStart, 0.0);
        regions.emplace_back(ZarnUUID::random(), timelineStart,
                             std::max(end - sourceStart + clip.timelineStart, timelineStart), span.averageDB);
    }
    return regions;
}

// Returns the project, the seconds removed, the silences used and the pieces left. An unknown
// track or clip gives the project unchanged with zeros; no usable silence gives it unchanged with
// one piece.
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
    // Positions are kept as indices because the edit is made in a copy of the project, where
    // iterators into the original are not valid.
    const std::size_t trackIndex = static_cast<std::size_t>(track - project.tracks.begin());
    const std::size_t clipIndex = static_cast<std::size_t>(found - track->clips.begin());
    const double clipStart = clip.timelineStart;
    const double clipEnd = clip.timelineStart + clip.duration;

    std::vector<Piece> silences;
    for (const SilenceRegion& region : timelineSilences) {
        const double start = std::max({region.start(), clipStart, 0.0});
        // A region wholly outside the clip shrinks to zero length here and fails the length test.
        const double end = std::max(std::min(region.end(), clipEnd), start);
        if (end - start >= shortestRegion) {
            silences.push_back({start, end});
        }
    }
    std::stable_sort(silences.begin(), silences.end(),
                     [](const Piece& left, const Piece& right) { return left.start < right.start; });
    const int keptRegions = static_cast<int>(silences.size());
    if (silences.empty()) {
        return {project, 0.0, 0, 1};
    }

    // Speech is what the sorted silences leave over. In a clip from 0 to 10 s with silences 2 to 3
    // and 3.01 to 4, the 0.01 s between them is dropped, giving 0 to 2 and 4 to 10.
    std::vector<Piece> speech;
    double cursor = clipStart;
    for (const Piece& silence : silences) {
        if (silence.start - cursor > shortestPiece) {
            speech.push_back({cursor, silence.start});
        }
        // The maximum keeps the cursor from moving back when one silence lies inside another.
        cursor = std::max(cursor, silence.end);
    }
    if (clipEnd - cursor > shortestPiece) {
        speech.push_back({cursor, clipEnd});
    }
    if (speech.empty()) {
        return {SorvikTimelineEngine::rippleDeleteClip(trackID, clipID, project), clip.duration, keptRegions, 0};
    }

    const double gap = std::max(retainedGap, 0.0);
    const std::size_t pieceCount = speech.size();
    std::vector<AudioClip> pieces;
    // Pieces are laid from the clip's old start, so silence before the first piece goes
    // completely, with no gap retained. In the example above, a gap of 0.3 s puts the second piece
    // at 2.3 s.
    double position = clipStart;
    for (std::size_t index = 0; index < pieceCount; ++index) {
        const Piece& piece = speech[index];
        const double length = piece.end - piece.start;
        const double duration = std::max(length, shortestClip);
        // Taken from the piece's old place on the timeline, not from its new position, so each
        // piece still plays the same audio.
        const double sourceStart = std::max(clip.sourceStart + (piece.start - clipStart), 0.0);
        const bool first = index == 0;
        const bool last = index + 1 == pieceCount;
        // The outer edges keep the clip's own fades, up to half the piece. Inner cuts get a short
        // fade against clicks; as pieces are longer than 0.02 s, a quarter of one always has room
        // for the full 5 ms.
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
    const double newEnd = pieces.back().timelineStart + pieces.back().duration;
    // In the example the last piece ends at 8.3 s instead of 10, so later clips move up by 1.7 s.
    const double removed = std::max(clipEnd - newEnd, 0.0);

    SorvikProject result = project;
    std::vector<AudioClip>& clips = result.tracks[trackIndex].clips;
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(clipIndex));
    // Only clips of this track that start after the trimmed one move; one that overlaps it stays
    // in place.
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

// Overlapping regions are counted once each, so their shared time is added twice.
double totalSilenceDuration(const std::vector<SilenceRegion>& regions) {
    double total = 0.0;
    for (const SilenceRegion& region : regions) {
        total += std::max(region.end() - region.start(), 0.0);
    }
    return total;
}

} // namespace SilenceDetectorEngine
