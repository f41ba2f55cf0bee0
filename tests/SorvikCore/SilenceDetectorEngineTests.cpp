/*
 * Covers silence handling from raw samples up to edited projects. Tones and exact zeros with known
 * edges go through the detector, both as whole buffers and in streamed blocks, and the padded
 * spans are compared with worked-out times. Those spans then become regions with identities, are
 * mapped from a clip's source onto the timeline, and are cut out of a small project by ripple
 * trimming, which must also move what follows. The last test takes the same detection through a
 * real encoded file and the decoder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"
#include "SorvikCore/Engine/Editing/SilenceGate.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"

namespace {

using SilenceDetectorEngine::GateSettings;
using SilenceDetectorEngine::SilenceSpan;

// At this rate the segment lengths used below are whole sample counts (0.4 s is 19200 samples),
// which is what allows span edges to be checked to 1e-9 s.
constexpr double rate = 48000.0;

// One stretch of a synthetic signal; a list of them laid end to end describes a whole test
// recording.
struct Segment {
    double seconds;
    float amplitude; // 0 is digital silence, otherwise a 440 Hz sine of this peak
};

// Appends the segments in turn to one mono signal. A run of zeros starts on the exact sample where
// the tone before it stops, so the expected span edges follow from adding up the seconds.
std::vector<float> render(const std::vector<Segment>& segments) {
    std::vector<float> samples;
    for (const Segment& segment : segments) {
        // Rounded rather than truncated, since a product that lands just below a whole number
        // would otherwise lose a sample and shift every later edge.
        const auto count = static_cast<std::size_t>(std::llround(segment.seconds * rate));
        for (std::size_t index = 0; index < count; ++index) {
            // The phase comes from the position in the whole signal, not in the segment, so a tone
            // after a pause continues as if it had been running all along.
            const double phase = 2.0 * std::numbers::pi * 440.0 * static_cast<double>(samples.size()) / rate;
            // The silent branch writes exact zeros; these are the samples the tests expect to be
            // reported at -96 dB.
            samples.push_back(segment.amplitude == 0.0f ? 0.0f
                                                        : static_cast<float>(segment.amplitude * std::sin(phase)));
        }
    }
    return samples;
}

struct GateCase {
    std::string name;
    std::vector<Segment> segments;
    // Threshold in dB, shortest run in seconds and padding in seconds, in that order.
    GateSettings settings;
    // Start and end in seconds, then the average level in dB.
    std::vector<SilenceSpan> expected;
};

// Runs each case through the buffer function and through the streaming gate, so the two paths
// cannot drift apart unnoticed.
TEST(SilenceGate, FindsPaddedRunsWithEdgeAndLengthRules) {
    // With these values a silence from 1.0 to 2.0 s passes the 0.45 s minimum and gives up 0.1 s
    // to the sound on each side, which leaves 1.1 to 1.9 s.
    const GateSettings standard{-42.0, 0.45, 0.1};
    // Padding applies where silence meets sound, not at the start or end of the signal. A 0.2 s
    // run passes a 0.1 s minimum, but twice 0.1 s of padding leaves nothing of it. The quiet sine
    // of peak 0.001 has a mean level of 0.001/√2, about -63 dB, well under the -42 dB threshold.
    const std::vector<GateCase> cases = {
        {"silence between two tones is padded on both sides",
         {{1.0, 0.5f}, {1.0, 0.0f}, {1.0, 0.5f}}, standard, {{1.1, 1.9, -96.0}}},
        {"a run shorter than the minimum is ignored",
         {{0.5, 0.5f}, {0.4, 0.0f}, {2.1, 0.5f}}, standard, {}},
        {"padding can eat a run whole", {{1.0, 0.5f}, {0.2, 0.0f}, {1.0, 0.5f}}, {-42.0, 0.1, 0.1}, {}},
        {"leading silence keeps its start", {{1.0, 0.0f}, {1.0, 0.5f}}, standard, {{0.0, 0.9, -96.0}}},
        {"trailing silence keeps its end", {{1.0, 0.5f}, {1.0, 0.0f}}, standard, {{1.1, 2.0, -96.0}}},
        {"all silence is one region", {{2.0, 0.0f}}, standard, {{0.0, 2.0, -96.0}}},
        {"quiet tone counts as silence with its mean level",
         {{1.0, 0.5f}, {1.0, 0.001f}, {1.0, 0.5f}}, standard,
         {{1.1, 1.9, 20.0 * std::log10(0.001 / std::numbers::sqrt2)}}},
        {"two silences come out in order",
         {{0.5, 0.5f}, {1.0, 0.0f}, {0.5, 0.5f}, {1.0, 0.0f}, {0.5, 0.5f}}, {-42.0, 0.45, 0.0},
         {{0.5, 1.5, -96.0}, {2.0, 3.0, -96.0}}},
    };
    for (const GateCase& gateCase : cases) {
        SCOPED_TRACE(gateCase.name);
        const std::vector<float> samples = render(gateCase.segments);
        const auto spans = SilenceDetectorEngine::detectSilenceSpans(samples, samples, rate, gateCase.settings);
        // Fed as a stream in blocks of any size, the gate finds exactly the same.
        for (const std::size_t blockFrames : {1u, 479u, 4800u, 65536u}) {
            // The gate accumulates what it is fed, so each block size needs a new one.
            SilenceGate gate(rate, gateCase.settings);
            // The last block is cut to what remains; 144000 samples in blocks of 65536 end with
            // one of 12928.
            for (std::size_t done = 0; done < samples.size(); done += blockFrames)
                gate.add(samples.data() + done, samples.data() + done, std::min(blockFrames, samples.size() - done));
            // Compared without tolerance: where the blocks are divided must not change even the
            // last bit of a time or level.
            EXPECT_EQ(gate.finish(), spans) << blockFrames << " frames a block";
        }
        // Stops the case here on a wrong count, because the loop below indexes both lists with the
        // same index.
        ASSERT_EQ(spans.size(), gateCase.expected.size());
        for (std::size_t index = 0; index < spans.size(); ++index) {
            EXPECT_NEAR(spans[index].start, gateCase.expected[index].start, 1e-9);
            EXPECT_NEAR(spans[index].end, gateCase.expected[index].end, 1e-9);
            // The level gets a wider tolerance than the edges, as the measured mean of a sampled
            // sine need not equal the ideal peak over √2 exactly.
            EXPECT_NEAR(spans[index].averageDB, gateCase.expected[index].averageDB, 0.01);
        }
    }
}

// Pins the comparison as strict: a window counts as silence when it is below the threshold, not
// when it is equal to it.
TEST(SilenceGate, LevelEqualToThresholdIsSpeech) {
    // 0.125 squares, sums and roots exactly, so the window level is exactly this threshold.
    const std::vector<float> steady(48000, 0.125f);
    // About -18.06 dB, computed here with the same logarithm formula instead of being typed in
    // rounded.
    const double exactLevel = 20.0 * std::log10(0.125);
    EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(steady, steady, rate, {exactLevel, 0.1, 0.0}).empty());
    // Raising the threshold by a billionth of a dB turns the whole second into one silence, which
    // shows the empty result above came from equality and not from a level that was far off.
    EXPECT_EQ(SilenceDetectorEngine::detectSilenceSpans(steady, steady, rate, {exactLevel + 1e-9, 0.1, 0.0}).size(),
              1u);
}

// Checks how two channels combine: sound in one of them is enough to prevent silence, and the
// common length is that of the shorter one.
TEST(SilenceGate, LouderChannelDecidesAndShorterChannelLimits) {
    const std::vector<float> tone = render({{1.0, 0.5f}});
    const std::vector<float> quiet(48000, 0.0f);
    EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(quiet, tone, rate, {-42.0, 0.45, 0.1}).empty());
    // Half a second against a full second of zeros. The 0.5 s they share still passes the 0.45 s
    // minimum, and since that run touches both ends of the signal it is not padded, so the span
    // ends at 0.5 s.
    const std::vector<float> shortQuiet(24000, 0.0f);
    const auto spans = SilenceDetectorEngine::detectSilenceSpans(shortQuiet, quiet, rate, {-42.0, 0.45, 0.1});
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_DOUBLE_EQ(spans[0].end, 0.5);
}

// Input that cannot be measured must come back as an empty list, not as an error or an endless
// scan.
TEST(SilenceGate, EmptyOrUnusableInputGivesNothing) {
    const std::vector<float> quiet(4800, 0.0f);
    const std::vector<float> none;
    // Zero, negative, NaN and infinite rates, none of which gives a usable window length or time
    // scale.
    for (const double badRate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(quiet, quiet, badRate, {}).empty());
    }
    // The shorter channel limits the scan, so one empty channel means there is nothing to read
    // even though the other holds 4800 samples.
    EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(none, quiet, rate, {}).empty());
    // A window longer than the whole buffer still reads the buffer once.
    EXPECT_EQ(SilenceDetectorEngine::detectSilenceSpans(quiet, quiet, 1e12, {-42.0, 0.0, 0.0}).size(), 0u);
}

} // namespace

namespace {

// Starts with the threshold, minimum and padding the gate tests use as their standard, so the same
// 0.1 s margins appear in the expected regions below.
const SilenceDetectionConfig scanConfig(-42.0, 0.45, 0.1, 0.08);

// The silence between tones becomes 1.1 to 1.9 s, while the one that runs to the end keeps its end
// at 4.0 s. Their lengths are 0.8 and 0.9 s, which is the sum checked last.
TEST(SilenceDetection, BufferRegionsCarryFreshIdentities) {
    const StereoPCMBuffer buffer(render({{1.0, 0.5f}, {1.0, 0.0f}, {1.0, 0.5f}, {1.0, 0.0f}}), rate);
    const auto regions = SilenceDetectorEngine::detectSilences(buffer, scanConfig);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NE(regions[0].id(), regions[1].id());
    EXPECT_NEAR(regions[0].start(), 1.1, 1e-9);
    EXPECT_NEAR(regions[1].end(), 4.0, 1e-9);
    EXPECT_NEAR(SilenceDetectorEngine::totalSilenceDuration(regions), 0.8 + 0.9, 1e-9);
}

// The whole source is scanned and padded first; the regions are then cut to the part the clip uses
// and shifted to its place on the timeline.
TEST(SilenceDetection, ClipRegionsAreCutToTheClipAndMovedToTheTimeline) {
    // Source: tone, silence 1-2 s, tone, silence 3-4 s, tone to 5 s.
    const StereoPCMBuffer source(
        render({{1.0, 0.5f}, {1.0, 0.0f}, {1.0, 0.5f}, {1.0, 0.0f}, {1.0, 0.5f}}), rate);
    struct ClipCase {
        double sourceStart, duration, timelineStart;
        std::vector<std::pair<double, double>> expected;
    };
    // In the first case the clip uses source 1.5 to 3.5 s, so 1.1–1.9 s and 3.1–3.9 s are cut to
    // 1.5–1.9 s and 3.1–3.5 s, and adding 10.0 - 1.5 moves them to 10.0–10.4 s and 11.6–12.0 s.
    // These 0.4 s pieces stay although the minimum is 0.45 s, because that minimum judges the run
    // in the source and not what the clip shows of it.
    const std::vector<ClipCase> cases = {
        {1.5, 2.0, 10.0, {{10.0, 10.4}, {11.6, 12.0}}}, // both silences cut at the clip's edges
        {0.0, 5.0, 0.0, {{1.1, 1.9}, {3.1, 3.9}}},     // the whole source: padding from the source's edges
        {1.87, 1.0, 4.0, {}},                          // 0.03 s of the first silence is too short to keep
        {3.5, 1.0, 0.0, {{0.0, 0.4}}},
    };
    for (const ClipCase& clipCase : cases) {
        const AudioClip clip(ZarnUUID::random(), "take", "/take.wav", clipCase.sourceStart, clipCase.duration, 5.0,
                             clipCase.timelineStart, 0, 0, 0, 1, 0);
        const auto regions = SilenceDetectorEngine::detectSilencesForClip(clip, source, scanConfig);
        ASSERT_EQ(regions.size(), clipCase.expected.size()) << clipCase.sourceStart;
        for (std::size_t index = 0; index < regions.size(); ++index) {
            EXPECT_NEAR(regions[index].start(), clipCase.expected[index].first, 1e-9);
            EXPECT_NEAR(regions[index].end(), clipCase.expected[index].second, 1e-9);
            // Cutting a region to the clip leaves the level of the digital silence as it was, so
            // it is compared exactly.
            EXPECT_EQ(regions[index].averageDB(), -96.0);
        }
    }
}

TEST(SilenceDetection, TotalDurationSumsRegions) {
    // 1 s plus 0.5 s; the gap between the regions does not count.
    EXPECT_DOUBLE_EQ(SilenceDetectorEngine::totalSilenceDuration(
                         {SilenceRegion(ZarnUUID::random(), 1, 2, -80), SilenceRegion(ZarnUUID::random(), 5, 5.5, -80)}),
                     1.5);
    EXPECT_EQ(SilenceDetectorEngine::totalSilenceDuration({}), 0.0);
}

// A track holding the clip under trim (5 s to 15 s) and a later clip at 15 s, plus another track.
struct TrimFixture {
    // Uses source 2 to 12 s. Gain, fades, rate and pitch all differ from neutral values so that a
    // piece which failed to inherit one of them would show.
    AudioClip clip = AudioClip(ZarnUUID::random(), "Take", "/take.wav", 2.0, 10.0, 30.0, 5.0, -3, 0.3, 0.4, 1.25, 2);
    // Starts exactly where the trimmed clip ends, the earliest place from which a clip still has
    // to follow the cut.
    AudioClip later = AudioClip(ZarnUUID::random(), "Later", "/later.wav", 0, 4, std::nullopt, 15.0, 0, 0, 0, 1, 0);
    // Starts at 12 s, inside the trimmed clip's span, and therefore has to keep its place.
    AudioClip overlapping = AudioClip(ZarnUUID::random(), "Over", "/o.wav", 0, 4, std::nullopt, 12.0, 0, 0, 0, 1, 0);
    // Same start time as the later clip but on the second track, so a shift applied to the wrong
    // track would move it.
    AudioClip elsewhere = AudioClip(ZarnUUID::random(), "Other", "/other.wav", 0, 4, std::nullopt, 15.0, 0, 0, 0, 1, 0);
    // Has to be declared after the four clips: members are initialised in declaration order and
    // makeProject copies the clips.
    SorvikProject project = makeProject();

    SorvikProject makeProject() const {
        SorvikProject made = SorvikProject::starterSession();
        made.tracks[0].clips = {clip, overlapping, later};
        // After sorting, the clip under trim is at index 0 of its track; the clamping check below
        // reaches it by that index.
        AudioTrack::sortClips(made.tracks[0].clips);
        made.tracks[1].clips = {elsewhere};
        return made;
    }
    const AudioTrack& track() const { return project.tracks[0]; }
};

// Wraps spans given in timeline seconds as regions, keeping the order given, so a test can pass
// them unsorted. The -80 dB level is a filler that the trim tests do not check.
std::vector<SilenceRegion> regionsAt(const std::vector<std::pair<double, double>>& spans) {
    std::vector<SilenceRegion> regions;
    for (const auto& [start, end] : spans) {
        regions.emplace_back(ZarnUUID::random(), start, end, -80.0);
    }
    return regions;
}

// Looks up a clip by name, since trimmed pieces have new ids. The pointer points into the given
// project, so the project has to outlive it; null means that no clip on that track has the name.
const AudioClip* clipNamed(const SorvikProject& project, std::size_t track, const std::string& name) {
    for (const AudioClip& clip : project.tracks[track].clips) {
        if (clip.name == name) {
            return &clip;
        }
    }
    return nullptr;
}

TEST(RippleTrim, CutsSilencesIntoPiecesWithTheRetainedGap) {
    const TrimFixture fixture;
    // The regions are passed latest first, so the result also depends on the trim putting them in
    // time order.
    const auto result = SilenceDetectorEngine::rippleTrimSilences(
        fixture.track().id, fixture.clip.id, regionsAt({{11, 12}, {7, 8}}), 0.08, fixture.project);
    // Each of the two 1 s silences keeps 0.08 s, so 2 × 0.92 s go.
    EXPECT_NEAR(result.removedDuration, 1.84, 1e-9);
    EXPECT_EQ(result.removedRegionsCount, 2);
    EXPECT_EQ(result.resultingClipCount, 3);
    // Not strictly greater, because both times may fall on the same clock reading.
    EXPECT_GE(result.project.updatedAt, fixture.project.updatedAt);

    struct Expected {
        std::string name;
        double start, duration, sourceStart, fadeIn, fadeOut;
    };
    // Speech at 5–7, 8–11 and 12–15 s remains. The second piece starts at 5 + 2 + 0.08 = 7.08 s
    // and the third at 7.08 + 3 + 0.08 = 10.16 s. Source positions move one to one with the
    // timeline, 2 + (8 - 5) = 5 s, although the playback rate is 1.25. The outer edges keep the
    // clip's own fades of 0.3 and 0.4 s; each new cut gets a 5 ms fade.
    const std::vector<Expected> pieces = {
        {"Take #1", 5.0, 2.0, 2.0, 0.3, 0.005},
        {"Take #2", 7.08, 3.0, 5.0, 0.005, 0.005},
        {"Take #3", 10.16, 3.0, 9.0, 0.005, 0.4},
    };
    for (const Expected& expected : pieces) {
        SCOPED_TRACE(expected.name);
        const AudioClip* piece = clipNamed(result.project, 0, expected.name);
        ASSERT_NE(piece, nullptr);
        EXPECT_NE(piece->id, fixture.clip.id);
        EXPECT_NEAR(piece->timelineStart, expected.start, 1e-9);
        EXPECT_NEAR(piece->duration, expected.duration, 1e-9);
        EXPECT_NEAR(piece->sourceStart, expected.sourceStart, 1e-9);
        EXPECT_NEAR(piece->fadeIn, expected.fadeIn, 1e-12);
        EXPECT_NEAR(piece->fadeOut, expected.fadeOut, 1e-12);
        EXPECT_EQ(piece->sourcePath, "/take.wav");
        EXPECT_EQ(piece->sourceTotalDuration, 30.0);
        EXPECT_EQ(piece->gainDB, -3.0);
        EXPECT_EQ(piece->playbackRate, 1.25);
        EXPECT_EQ(piece->pitchSemitones, 2.0);
    }
    // The later clip moves by the time saved; one that overlapped the trimmed clip and clips
    // of other tracks stay.
    EXPECT_NEAR(clipNamed(result.project, 0, "Later")->timelineStart, 13.16, 1e-9);
    // Compared exactly, as a clip that stays put should not have been recalculated at all.
    EXPECT_EQ(clipNamed(result.project, 0, "Over")->timelineStart, 12.0);
    EXPECT_EQ(clipNamed(result.project, 1, "Other")->timelineStart, 15.0);
    const auto& clips = result.project.tracks[0].clips;
    // Order by start has to survive the edit: the overlapping clip at 12 s now belongs between the
    // piece at 10.16 s and the later clip at 13.16 s.
    EXPECT_TRUE(std::is_sorted(clips.begin(), clips.end(), [](const AudioClip& left, const AudioClip& right) {
        return left.timelineStart < right.timelineStart;
    }));
}

// The retained gap is limited to the length of the silence it replaces. Without that limit a short
// silence would be replaced by a longer gap, and the pieces would run into the clip that follows.
TEST(RippleTrim, NeverLengthensTheClip) {
    struct GapCase {
        std::string name;
        double gap;
        std::vector<std::pair<double, double>> silences;
        double removed;
    };
    // With a gap of 0.2 s the 0.06 s silence stays whole and the 0.3 s one loses 0.1 s. With 0.5 s
    // both stay whole. A gap of -1 is treated as 0, so the full 0.5 s goes and not 1.5 s.
    const std::vector<GapCase> cases = {
        {"gap wider than every silence", 0.5, {{7, 7.06}, {11, 11.3}}, 0.0},
        {"gap wider than one silence", 0.2, {{7, 7.06}, {11, 11.3}}, 0.1},
        {"negative gap counts as none", -1.0, {{7, 7.5}}, 0.5},
    };
    for (const GapCase& gapCase : cases) {
        SCOPED_TRACE(gapCase.name);
        const TrimFixture fixture;
        const auto result = SilenceDetectorEngine::rippleTrimSilences(
            fixture.track().id, fixture.clip.id, regionsAt(gapCase.silences), gapCase.gap, fixture.project);
        EXPECT_NEAR(result.removedDuration, gapCase.removed, 1e-9);
        const AudioClip* later = clipNamed(result.project, 0, "Later");
        EXPECT_NEAR(later->timelineStart, 15.0 - gapCase.removed, 1e-9);
        for (const AudioClip& piece : result.project.tracks[0].clips) {
            // The prefix matches both a single piece that kept the name and the numbered pieces.
            if (piece.name.starts_with("Take")) {
                // The last piece may touch the later clip but not overlap it, which ties the shift
                // to the time actually saved.
                EXPECT_LE(piece.timelineStart + piece.duration, later->timelineStart + 1e-9) << piece.name;
            }
        }
    }
}

TEST(RippleTrim, EdgesAndShortSpeech) {
    const TrimFixture fixture;
    // Leading and trailing silence vanish; 0.02 s of speech between two silences goes with them.
    const auto result = SilenceDetectorEngine::rippleTrimSilences(
        fixture.track().id, fixture.clip.id, regionsAt({{3, 6}, {9, 10}, {10.02, 11}, {14, 20}}), 0.1,
        fixture.project);
    // Cut to the clip, the silences are 5–6, 9–10, 10.02–11 and 14–15 s. Speech at 6–9 s and 11–14
    // s is left, and the sliver between 10 and 10.02 s is too short to become a piece.
    EXPECT_EQ(result.resultingClipCount, 2);
    // All four regions count as removed, although the two in the middle merge into one cut.
    EXPECT_EQ(result.removedRegionsCount, 4);
    const AudioClip* first = clipNamed(result.project, 0, "Take #1");
    const AudioClip* second = clipNamed(result.project, 0, "Take #2");
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(first->timelineStart, 5.0, 1e-9);
    EXPECT_NEAR(first->sourceStart, 3.0, 1e-9);
    EXPECT_NEAR(first->duration, 3.0, 1e-9);
    // 5 s + 3 s of speech + a single 0.1 s gap: the merged cut retains one gap, and no gap is left
    // before the first piece.
    EXPECT_NEAR(second->timelineStart, 8.1, 1e-9);
    EXPECT_NEAR(second->sourceStart, 8.0, 1e-9);
    EXPECT_NEAR(second->duration, 3.0, 1e-9);
    // The last piece ends at 8.1 + 3 = 11.1 s, where the clip used to end at 15 s. The 3.9 s saved
    // include the 0.02 s of dropped speech.
    EXPECT_NEAR(result.removedDuration, 15.0 - 11.1, 1e-9);

    // One piece keeps the clip's name; out-of-range values are clamped.
    SorvikProject wild = fixture.project;
    // Refers to the clip inside the copied project, so the fixture stays as it was while its id
    // still names this clip.
    AudioClip& stored = wild.tracks[0].clips[0];
    stored.gainDB = 40;
    stored.playbackRate = 3;
    stored.pitchSemitones = -20;
    // The silence runs to the clip's end, so one piece from 5 to 13 s remains.
    const auto single =
        SilenceDetectorEngine::rippleTrimSilences(fixture.track().id, stored.id, regionsAt({{13, 15}}), 0.1, wild);
    ASSERT_EQ(single.resultingClipCount, 1);
    const AudioClip* piece = clipNamed(single.project, 0, "Take");
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->gainDB, 24.0);
    EXPECT_EQ(piece->playbackRate, 2.0);
    EXPECT_EQ(piece->pitchSemitones, -12.0);
    // The last piece takes over the clip's own fade-out even though its end is now a cut; the 5 ms
    // fades are for cuts between pieces.
    EXPECT_NEAR(piece->fadeOut, 0.4, 1e-12);
}

TEST(RippleTrim, NothingToCutOrAllSilence) {
    const TrimFixture fixture;
    const ZarnUUID trackID = fixture.track().id;
    struct NoCutCase {
        std::string name;
        ZarnUUID track, clip;
        std::vector<std::pair<double, double>> silences;
        // 0 when the clip was not found on the given track, 1 when it was found and left whole.
        int resultingClips;
    };
    // Regions are cut to the clip's 5 to 15 s before their length is judged: 14.97–16 s counts as
    // 0.03 s and 7–7.04 s as 0.04 s, both too short to cut. A region that starts at 15 s shares no
    // time with the clip.
    const std::vector<NoCutCase> cases = {
        {"unknown track", ZarnUUID::random(), fixture.clip.id, {{7, 8}}, 0},
        {"unknown clip", trackID, ZarnUUID::random(), {{7, 8}}, 0},
        {"clip looked up in its own track only", fixture.project.tracks[1].id, fixture.clip.id, {{7, 8}}, 0},
        {"regions outside the clip", trackID, fixture.clip.id, {{0, 4.99}, {15, 16}}, 1},
        {"regions too short inside the clip", trackID, fixture.clip.id, {{7, 7.04}, {14.97, 16}}, 1},
        {"no regions", trackID, fixture.clip.id, {}, 1},
    };
    for (const NoCutCase& noCut : cases) {
        SCOPED_TRACE(noCut.name);
        const auto result = SilenceDetectorEngine::rippleTrimSilences(noCut.track, noCut.clip,
                                                                      regionsAt(noCut.silences), 0.08, fixture.project);
        EXPECT_EQ(result.project, fixture.project);
        EXPECT_EQ(result.removedDuration, 0.0);
        EXPECT_EQ(result.removedRegionsCount, 0);
        EXPECT_EQ(result.resultingClipCount, noCut.resultingClips);
    }

    // Cut to the clip, the two regions meet at 9 s and cover all of 5 to 15 s, so no speech is
    // left to form a piece.
    const auto deleted = SilenceDetectorEngine::rippleTrimSilences(trackID, fixture.clip.id,
                                                                   regionsAt({{4, 9}, {9, 16}}), 0.08, fixture.project);
    EXPECT_EQ(deleted.resultingClipCount, 0);
    EXPECT_EQ(deleted.removedRegionsCount, 2);
    // The full 10 s: with no pieces there is no gap to retain, and the later clip moves up to 5 s,
    // where the deleted clip began.
    EXPECT_EQ(deleted.removedDuration, 10.0);
    EXPECT_EQ(clipNamed(deleted.project, 0, "Take"), nullptr);
    EXPECT_NEAR(clipNamed(deleted.project, 0, "Later")->timelineStart, 5.0, 1e-9);
    EXPECT_EQ(clipNamed(deleted.project, 1, "Other")->timelineStart, 15.0);
}

} // namespace

namespace {

TEST(SilenceDetection, FindsTheSilenceOfADecodedFile) {
    // Tone, one second of digital silence, tone: made by FFmpeg at 44.1 kHz, read by our decoder.
    const auto file = sorvik::test::makeTemporaryDirectory("silence") / "pause.wav";
    // The arguments go to the process as a list; the single quotes are for FFmpeg's own filter
    // parser, which would otherwise split the expression at its commas. One expression makes a
    // mono file, and zeros stay exact zeros in 16-bit PCM.
    const ZarnProcessResult made = ZarnProcessRunner::run(
        "/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                            "aevalsrc='if(between(t,1,2),0,0.5*sin(2*PI*440*t))':s=44100:d=3", "-c:a", "pcm_s16le",
                            file.string()});
    // Without the file the rest would say nothing about detection, so the test ends here and shows
    // what FFmpeg printed.
    ASSERT_EQ(made.exitCode, 0) << made.stderr;
    const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(file);
    const auto regions = SilenceDetectorEngine::detectSilences(buffer, scanConfig);
    // Found as the file decodes, the same spans.
    EXPECT_EQ(SilenceDetectorEngine::detectSilenceSpansOfFile(file, scanConfig),
              SilenceDetectorEngine::detectSilenceSpans(buffer.left, buffer.right, buffer.sampleRate,
                                                        {scanConfig.thresholdDB, scanConfig.minSilenceDuration,
                                                         scanConfig.speechPadding}));
    ASSERT_EQ(regions.size(), 1u);
    // Real decoding at 44.1 kHz gets a tolerance of 11 ms per edge, in place of the near-exact
    // times of the 48 kHz tests.
    EXPECT_NEAR(regions[0].start(), 1.1, 0.011);
    EXPECT_NEAR(regions[0].end(), 1.9, 0.011);
    EXPECT_EQ(regions[0].averageDB(), -96.0);
}

} // namespace
