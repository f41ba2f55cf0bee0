#pragma once

#include <map>
#include <vector>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Models/AudioClip.hpp"
#include "SorvikCore/Models/SilenceRegion.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

// Detected silences kept with the clip as it was scanned, so that they follow the clip when an
// edit moves or trims it: the silences lie in the source, and the timeline regions are derived
// from wherever the clip now stands.
namespace SorvikClipSilences {

struct ScannedClip {
    AudioClip clip;                      // the clip as it was when scanned
    std::vector<SilenceRegion> regions;  // in timeline seconds of that clip
};

using ScanMap = std::map<ZarnUUID, ScannedClip>;

// Regions shorter than this after cutting to a clip are dropped, as the detector does.
inline constexpr double shortestRegion = 0.05;

// The scanned regions moved to where `current` stands and cut to its source span.
std::vector<SilenceRegion> regionsFor(const ScannedClip& scanned, const AudioClip& current);

// The regions of every clip of the project that was scanned; clips without any are left out.
std::map<ZarnUUID, std::vector<SilenceRegion>> timelineRegions(const ScanMap& scans, const SorvikProject& project);

} // namespace SorvikClipSilences
