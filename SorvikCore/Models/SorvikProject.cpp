/*
 * Builds a project, measures its length and converts it to and from JSON. The public constructor
 * sorts the chapters by time, while stored, which fromJSON uses, keeps the order of the file; both
 * fill the members through the private Unsorted constructor. A loaded project may therefore hold
 * chapters out of order, and totalDuration scans all of them without relying on the last one.
 */
#include "SorvikCore/Models/SorvikProject.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include <algorithm>
#include <utility>

SorvikProject::SorvikProject(ZarnUUID id, std::string name, double sampleRate, std::vector<AudioTrack> tracks,
                             std::vector<ChapterMarker> chapters, MasteringChainSettings mastering,
                             SilenceDetectionConfig silenceConfig, Date createdAt, Date updatedAt)
    : SorvikProject(Unsorted{}, id, std::move(name), sampleRate, std::move(tracks), std::move(chapters),
                    std::move(mastering), silenceConfig, createdAt, updatedAt) {
    // The this-> is needed: the bare name would mean the constructor's parameter, which has
    // already been moved from.
    ChapterMarker::sortByTime(this->chapters);
}

// The tag only selects this overload; without it the signature would be the same as the public
// constructor's.
SorvikProject::SorvikProject(Unsorted, ZarnUUID id, std::string name, double sampleRate,
                             std::vector<AudioTrack> tracks, std::vector<ChapterMarker> chapters,
                             MasteringChainSettings mastering, SilenceDetectionConfig silenceConfig, Date createdAt,
                             Date updatedAt)
    : id(id),
      name(std::move(name)),
      sampleRate(sampleRate),
      tracks(std::move(tracks)),
      chapters(std::move(chapters)),
      mastering(std::move(mastering)),
      silenceConfig(silenceConfig),
      createdAt(createdAt),
      updatedAt(updatedAt) {}

SorvikProject SorvikProject::stored(ZarnUUID id, std::string name, double sampleRate, std::vector<AudioTrack> tracks,
                                    std::vector<ChapterMarker> chapters, MasteringChainSettings mastering,
                                    SilenceDetectionConfig silenceConfig, Date createdAt, Date updatedAt) {
    return SorvikProject(Unsorted{}, id, std::move(name), sampleRate, std::move(tracks), std::move(chapters),
                         std::move(mastering), silenceConfig, createdAt, updatedAt);
}

// With clips ending at 12 and 30 and a chapter at 45 the result is 45; a project with neither
// tracks nor chapters gives 0.
double SorvikProject::totalDuration() const noexcept {
    // Each side starts from 0 only when it has nothing; values read from a file may be negative.
    double tracksValue = 0;
    // The flags let the first item replace the initial 0 and not compete with it: a single track
    // ending at -2 leaves tracksValue at -2, where a plain maximum would leave 0.
    bool firstTrack = true;
    for (const AudioTrack& track : tracks) {
        double trackEnd = 0;
        bool firstClip = true;
        for (const AudioClip& clip : track.clips) {
            trackEnd = firstClip ? clip.timelineEnd() : std::max(trackEnd, clip.timelineEnd());
            firstClip = false;
        }
        // A track without clips counts as ending at 0, so it outweighs another track with a
        // negative end.
        tracksValue = firstTrack ? trackEnd : std::max(tracksValue, trackEnd);
        firstTrack = false;
    }
    double chaptersValue = 0;
    bool firstChapter = true;
    for (const ChapterMarker& chapter : chapters) {
        chaptersValue = firstChapter ? chapter.time : std::max(chaptersValue, chapter.time);
        firstChapter = false;
    }
    // When tracksValue is not a number the comparison is false, and the chapter side is returned.
    return tracksValue > chaptersValue ? tracksValue : chaptersValue;
}

// Each call draws new random ids and reads the clock, so do not expect two starter sessions to
// compare equal.
SorvikProject SorvikProject::starterSession() {
    std::vector<AudioTrack> tracks;
    tracks.emplace_back(ZarnUUID::random(), "Host Voice", 1.0, 0, false, false, true, SorvikTrackColor::coral,
                        std::vector<AudioClip>{});
    tracks.emplace_back(ZarnUUID::random(), "Guest / Music", 0.85, 0, false, false, false, SorvikTrackColor::cyan,
                        std::vector<AudioClip>{});
    std::vector<ChapterMarker> chapters{ChapterMarker(ZarnUUID::random(), "Intro", 0, "Opening hook")};
    const Date createdAt = std::chrono::system_clock::now();
    // A second reading of the clock, so updatedAt can differ slightly from createdAt even in an
    // unedited session.
    const Date updatedAt = std::chrono::system_clock::now();
    return SorvikProject(ZarnUUID::random(), "Sorvik Studio Session", 48000, std::move(tracks), std::move(chapters),
                         makeSettings(MasteringPreset::applePodcasts), SilenceDetectionConfig(-42, 0.45, 0.1, 0.08),
                         createdAt, updatedAt);
}

// encodeDate keeps whole seconds only, so a project that is saved and loaded again can differ from
// the one in memory in its two dates.
nlohmann::json SorvikProject::toJSON() const {
    return {
        {"id", id.string()},
        {"name", name},
        {"sampleRate", sampleRate},
        {"tracks", SorvikJSONCoding::encodeRecords(tracks)},
        {"chapters", SorvikJSONCoding::encodeRecords(chapters)},
        {"mastering", mastering.toJSON()},
        {"silenceConfig", silenceConfig.toJSON()},
        {"createdAt", SorvikJSONCoding::encodeDate(createdAt)},
        {"updatedAt", SorvikJSONCoding::encodeDate(updatedAt)},
    };
}

SorvikProject SorvikProject::fromJSON(const nlohmann::json& object) {
    using namespace SorvikJSONCoding;
    // The readers run as function arguments, whose order of evaluation C++ leaves open, so with
    // two bad keys either one may be reported.
    return stored(requireUUID(object, "id"), ZarnJSON::requireString(object, "name"),
                  ZarnJSON::requireNumber(object, "sampleRate"),
                  requireRecords<AudioTrack>(object, "tracks", AudioTrack::fromJSON),
                  requireRecords<ChapterMarker>(object, "chapters", ChapterMarker::fromJSON),
                  requireRecord(object, "mastering", MasteringChainSettings::fromJSON),
                  requireRecord(object, "silenceConfig", SilenceDetectionConfig::fromJSON),
                  requireDate(object, "createdAt"), requireDate(object, "updatedAt"));
}
