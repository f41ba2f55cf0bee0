/*
 * Computes sine tones and a synthetic podcast voice as stereo buffers, and places the demo file
 * with its chapters in a project. These functions are static and use neither the store's folder
 * nor its lock. Each sample depends only on its index, so nothing carries over between samples.
 */
#include "SorvikCore/Services/SorvikProjectStore.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"

namespace {

constexpr double twoPi = 6.283185307179586;

// Times are seconds from the start of the demo; basePitch is in hertz.
struct VoicedSegment {
    double start;
    double end;
    double basePitch;
};
// The starts 0.25, 3.45 and 6.65 are repeated as chapter times in placingPodcastDemo, so change
// them together. The segments do not overlap, so the first match in the search is the only one.
constexpr VoicedSegment demoSegments[] = {{0.25, 2.35, 148}, {3.45, 5.55, 165}, {6.65, 8.15, 138}};

} // namespace

StereoPCMBuffer SorvikProjectStore::generateSineWaveBuffer(double frequencyHz, double amplitude, double duration,
                                                           double sampleRate, std::optional<double> rightAmplitude,
                                                           double rightPhaseOffsetRadians) {
    SorvikCheckedConversions::checkedSampleRate(sampleRate);
    // Half a second at 48000 Hz gives 24000 frames; a duration that rounds to none still gives
    // one, so the buffer is not empty.
    const auto frames = std::max<std::int64_t>(
        SorvikCheckedConversions::checkedInteger(std::round(SorvikCheckedConversions::checkedSeconds(duration, "duration") * sampleRate),
                                                 "frame count", 0, INT64_MAX),
        1);
    const double step = frequencyHz * twoPi / sampleRate;
    const double right = rightAmplitude.value_or(amplitude);
    std::vector<float> leftSamples(static_cast<std::size_t>(frames));
    std::vector<float> rightSamples(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        // Taken from the index rather than summed step by step, so rounding errors do not pile up
        // over a long tone.
        const double phase = step * static_cast<double>(i);
        leftSamples[i] = static_cast<float>(amplitude * std::sin(phase));
        rightSamples[i] = static_cast<float>(right * std::sin(phase + rightPhaseOffsetRadians));
    }
    return StereoPCMBuffer(std::move(leftSamples), std::move(rightSamples), sampleRate);
}

StereoPCMBuffer SorvikProjectStore::generatePodcastDemoBuffer(double sampleRate) {
    const double rate = SorvikCheckedConversions::checkedSampleRate(sampleRate);
    const auto frames = static_cast<std::size_t>(std::round(rate * 8.4));
    std::vector<float> left(frames, 0.0f);
    std::vector<float> right(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const VoicedSegment* segment = nullptr;
        for (const auto& candidate : demoSegments)
            if (candidate.start <= t && t <= candidate.end) {
                segment = &candidate;
                break;
            }
        // Between segments both channels keep their initial zeros, bed included: 2.35 s to 3.45 s
        // is full silence.
        if (!segment) continue;
        const double local = t - segment->start;
        // Fades in over 45 ms and out over 55 ms, reaching zero at both edges so that the phrases
        // do not click.
        const double envelope = std::min(std::min(local / 0.045, 1.0), (segment->end - t) / 0.055);
        // The factor is 2π × 3.2, so the level swells 3.2 times a second. Negative halves are cut
        // to 0 first, since pow of a negative base with exponent 0.7 is NaN.
        const double syllable = std::pow(std::max(std::sin(local * 20.106192982974676 + 0.4), 0.0), 0.7);
        const double level = syllable * 0.45 + 0.55;
        const double pitch = segment->basePitch * (std::sin(local * 8.79645943005142) * 0.06 + 1);
        double voice = 0.52 * std::sin(t * (pitch * twoPi));
        voice += 0.3 * std::sin(t * (2 * pitch * twoPi));
        voice += 0.18 * std::sin(t * (4.5 * pitch * twoPi));
        voice += 0.1 * std::sin(t * 11623.892818282235);
        voice += 0.05 * std::sin(t * 19477.874452256718);
        const double centre = level * (envelope * (voice * 0.24));
        const double bed = (0.045 * std::sin(t * 2073.4511513692632) + 0.03 * std::sin(t * 3110.1767270538953)) * envelope;
        // The bed has opposite signs left and right: averaging the channels to mono cancels it and
        // leaves the centre.
        left[i] = static_cast<float>(centre + bed);
        right[i] = static_cast<float>(centre - bed);
    }
    return StereoPCMBuffer(std::move(left), std::move(right), rate);
}

SorvikProject SorvikProjectStore::placingPodcastDemo(SorvikProject project, const std::filesystem::path& demoFile,
                                                     double duration) {
    // front() below needs a track. A project with none is replaced whole; otherwise its other
    // tracks stay and only the first one's clips are replaced.
    if (project.tracks.empty()) project = SorvikProject::starterSession();
    project.tracks.front().clips = {
        AudioClip(ZarnUUID::random(), "Podcast Voice Demo", demoFile.string(), 0, duration, duration, 0, 0, 0, 0, 1, 0)};
    project.chapters = {
        ChapterMarker(ZarnUUID::random(), "Intro Hook", 0.25, "Opening voice phrase"),
        ChapterMarker(ZarnUUID::random(), "Main Topic", 3.45, "Second phrase after dead air"),
        ChapterMarker(ZarnUUID::random(), "Outro & CTA", 6.65, "Closing summary"),
    };
    return project;
}
