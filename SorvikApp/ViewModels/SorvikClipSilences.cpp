/*
 * Carries silences found in a scan over to where each clip stands now. Timeline times are turned
 * into source times with the scanned clip's offset, cut to the current source span and turned back
 * with the current offset.
 */
#include "SorvikApp/ViewModels/SorvikClipSilences.hpp"

#include <algorithm>

namespace SorvikClipSilences {

std::vector<SilenceRegion> regionsFor(const ScannedClip& scanned, const AudioClip& current) {
    const AudioClip& before = scanned.clip;
    if (before.timelineStart == current.timelineStart && before.sourceStart == current.sourceStart &&
        before.duration == current.duration)
        return scanned.regions;
    const double scannedOffset = before.timelineStart - before.sourceStart;
    const double currentOffset = current.timelineStart - current.sourceStart;
    std::vector<SilenceRegion> moved;
    for (const SilenceRegion& region : scanned.regions) {
        // Scanned at timeline 10 from source 2 (offset 8), a region 12 to 13 is source 4 to 5.
        // With the clip now at 20 from source 4.5 (offset 15.5), it is cut to 4.5 to 5 and lands
        // at 20 to 20.5.
        const double sourceStart = std::max(region.start() - scannedOffset, current.sourceStart);
        const double sourceEnd = std::min(region.end() - scannedOffset, current.sourceEnd());
        // Written as a negation so that a NaN length is dropped too.
        if (!(sourceEnd - sourceStart >= shortestRegion)) continue;
        moved.emplace_back(region.id(), sourceStart + currentOffset, sourceEnd + currentOffset, region.averageDB());
    }
    return moved;
}

std::map<ZarnUUID, std::vector<SilenceRegion>> timelineRegions(const ScanMap& scans, const SorvikProject& project) {
    std::map<ZarnUUID, std::vector<SilenceRegion>> regions;
    if (scans.empty()) return regions;
    for (const AudioTrack& track : project.tracks) {
        for (const AudioClip& clip : track.clips) {
            const auto scanned = scans.find(clip.id);
            if (scanned == scans.end() || regions.contains(clip.id)) continue;
            auto clipRegions = regionsFor(scanned->second, clip);
            if (!clipRegions.empty()) regions.emplace(clip.id, std::move(clipRegions));
        }
    }
    return regions;
}

} // namespace SorvikClipSilences
