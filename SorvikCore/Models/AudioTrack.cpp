/*
 * Builds tracks, measures their length and converts them to and from JSON. The constructor clamps
 * the mix values and sorts the clips, while stored, which fromJSON uses, keeps both as given. Code
 * that relies on timeline order therefore can't assume it for a track that was just loaded.
 */
#include "SorvikCore/Models/AudioTrack.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <algorithm>
#include <utility>

AudioTrack::AudioTrack(ZarnUUID id, std::string name, double volume, double pan, bool isMuted, bool isSolo,
                       bool isArmedForRecord, SorvikTrackColor color, std::vector<AudioClip> clips)
    : id(id),
      name(std::move(name)),
      volume(clampedToRange(volume, 0, 2)),
      pan(clampedToRange(pan, -1, 1)),
      isMuted(isMuted),
      isSolo(isSolo),
      isArmedForRecord(isArmedForRecord),
      color(color),
      clips(std::move(clips)) {
    // Needs this->, because the parameter of the same name has already been moved from.
    sortClips(this->clips);
}

double AudioTrack::duration() const noexcept {
    double latestEnd = 0;
    // Looks at every clip, since the last to start need not be the last to end: clips over 0 to 10
    // and 5 to 8 give 10. This also makes the result independent of clip order.
    for (const AudioClip& clip : clips) {
        latestEnd = std::max(latestEnd, clip.timelineEnd());
    }
    return latestEnd;
}

AudioTrack AudioTrack::stored(ZarnUUID id, std::string name, double volume, double pan, bool isMuted, bool isSolo,
                              bool isArmedForRecord, SorvikTrackColor color, std::vector<AudioClip> clips) {
    // Neutral volume and pan and an empty clip list give the constructor nothing to clamp or sort.
    // The real values are put in afterwards.
    AudioTrack track(id, std::move(name), 1, 0, isMuted, isSolo, isArmedForRecord, color, {});
    track.volume = volume;
    track.pan = pan;
    track.clips = std::move(clips);
    return track;
}

void AudioTrack::sortClips(std::vector<AudioClip>& clips) {
    // Clips with equal starts keep their relative order, so sorting again changes nothing.
    std::stable_sort(clips.begin(), clips.end(), [](const AudioClip& left, const AudioClip& right) {
        return orderedBefore(left.timelineStart, right.timelineStart);
    });
}

nlohmann::json AudioTrack::toJSON() const {
    return {
        {"id", id.string()},
        {"name", name},
        {"volume", volume},
        {"pan", pan},
        {"isMuted", isMuted},
        {"isSolo", isSolo},
        {"isArmedForRecord", isArmedForRecord},
        {"color", rawValue(color)},
        {"clips", SorvikJSONCoding::encodeRecords(clips)},
    };
}

AudioTrack AudioTrack::fromJSON(const nlohmann::json& object) {
    using namespace ZarnJSON;
    // Each clip is read by AudioClip::fromJSON, so its values come in without limits as well.
    return stored(SorvikJSONCoding::requireUUID(object, "id"), requireString(object, "name"),
                  requireNumber(object, "volume"), requireNumber(object, "pan"), requireBool(object, "isMuted"),
                  requireBool(object, "isSolo"), requireBool(object, "isArmedForRecord"),
                  SorvikJSONCoding::requireCase<SorvikTrackColor>(object, "color", sorvikTrackColorFromRawValue),
                  SorvikJSONCoding::requireRecords<AudioClip>(object, "clips", AudioClip::fromJSON));
}
