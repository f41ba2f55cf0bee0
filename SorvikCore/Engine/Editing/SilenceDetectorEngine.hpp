#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <stop_token>
#include <vector>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Models/AudioClip.hpp"
#include "SorvikCore/Models/SilenceDetectionConfig.hpp"
#include "SorvikCore/Models/SilenceRegion.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/StereoPCMBuffer.hpp"

// Finds dead air in decoded audio with a 10 ms RMS gate, maps it onto the timeline and
// cuts it out of a clip in one ripple edit. Pure functions: value in, value out.
namespace SilenceDetectorEngine {

// One silence found by the gate, in seconds from the start of the samples.
struct SilenceSpan {
    double start = 0.0;
    double end = 0.0;
    double averageDB = 0.0; // mean of the windows' dB levels
    bool operator==(const SilenceSpan&) const = default;
};

struct GateSettings {
    double thresholdDB = -42.0;       // a window below this level is silent
    double minSilenceDuration = 0.45; // shorter runs are ignored
    double speechPadding = 0.1;       // silence left beside the speech on each side
};

// The gate over two channels (the shorter one's length counts). One pass, no allocation
// per window; spans come out in ascending time order.
std::vector<SilenceSpan> detectSilenceSpans(std::span<const float> left, std::span<const float> right,
                                            double sampleRate, const GateSettings& settings);

// Silences of a buffer, in seconds from its start, ascending; the config's threshold,
// minimum length and padding apply.
std::vector<SilenceRegion> detectSilences(const StereoPCMBuffer& buffer, const SilenceDetectionConfig& config);

// The gate's spans of what AudioDSPEngine::loadStereoBuffer decodes from the file, found as it
// decodes (nothing of the samples is kept). Throws what loadStereoBuffer throws, and
// AudioDSPError::cancelled() at the next block once `stop` is asked.
std::vector<SilenceSpan> detectSilenceSpansOfFile(const std::filesystem::path& url, const SilenceDetectionConfig& config,
                                                  std::stop_token stop = {});

// Silences of a clip in timeline seconds: detected over the whole source (the padding and edge
// rules see the source's edges), cut to the clip's span and moved to its timeline place.
std::vector<SilenceRegion> detectSilencesForClip(const AudioClip& clip, const StereoPCMBuffer& sourceBuffer,
                                                 const SilenceDetectionConfig& config);
// The same from the spans the gate found in the clip's whole source.
std::vector<SilenceRegion> detectSilencesForClip(const AudioClip& clip, const std::vector<SilenceSpan>& sourceSpans);

struct RippleTrimResult {
    SorvikProject project;
    double removedDuration = 0.0; // seconds by which the clip's end moved earlier
    int removedRegionsCount = 0;  // regions that took part in the cut
    int resultingClipCount = 0;   // clips that replaced the trimmed clip
    bool operator==(const RippleTrimResult&) const = default;
};

// Cuts the silences out of one clip: the speech pieces are laid end to end from the clip's
// start with the retained gap between them (never more than the silence a gap replaces), and
// the track's later clips move earlier by the time saved. Unknown track or clip: the project
// unchanged with 0 clips; no usable region: unchanged with 1 clip.
RippleTrimResult rippleTrimSilences(const ZarnUUID& trackID, const ZarnUUID& clipID,
                                    const std::vector<SilenceRegion>& timelineSilences, double retainedGap,
                                    const SorvikProject& project);

// The sum of the regions' durations.
double totalSilenceDuration(const std::vector<SilenceRegion>& regions);

} // namespace SilenceDetectorEngine
