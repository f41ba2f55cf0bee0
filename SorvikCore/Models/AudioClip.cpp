/*
 * Builds audio clips in two ways and converts them to and from JSON. The constructor forces its
 * arguments into range, while stored keeps them untouched. fromJSON goes through stored, so a
 * project file's values survive loading and saving even when the constructor would have changed
 * them.
 */
#include "SorvikCore/Models/AudioClip.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <cmath>
#include <utility>

AudioClip::AudioClip(ZarnUUID id, std::string name, std::string sourcePath, double sourceStart, double duration,
                     std::optional<double> sourceTotalDuration, double timelineStart, double gainDB, double fadeIn,
                     double fadeOut, double playbackRate, double pitchSemitones)
    : id(id), name(std::move(name)), sourcePath(std::move(sourcePath)) {
    // The parameters hide the fields of the same name: a plain name is the raw argument, and
    // this-> gives the corrected value.
    this->sourceStart = atLeast(sourceStart, 0);
    this->duration = atLeast(duration, 0.01);
    const double naturalTotal = this->sourceStart + this->duration;
    // The source can't be shorter than the part the clip uses: start 2, duration 5 and a given
    // total of 4 store 7.
    this->sourceTotalDuration = sourceTotalDuration ? atLeast(*sourceTotalDuration, naturalTotal) : naturalTotal;
    this->timelineStart = atLeast(timelineStart, 0);
    this->gainDB = clampedToRange(gainDB, -48, 24);
    // Each fade gets at most half the clip, so the two can't overlap: with duration 4, a fade-in
    // of 3 becomes 2.
    this->fadeIn = clampedToRange(fadeIn, 0, this->duration / 2);
    this->fadeOut = clampedToRange(fadeOut, 0, this->duration / 2);
    this->playbackRate = clampedToRange(playbackRate, 0.5, 2);
    this->pitchSemitones = clampedToRange(pitchSemitones, -12, 12);
}

double AudioClip::linearGain() const noexcept {
    // Amplitude ratio, not power: 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
    return std::pow(10.0, gainDB / 20.0);
}

AudioClip AudioClip::stored(ZarnUUID id, std::string name, std::string sourcePath, double sourceStart,
                            double duration, double sourceTotalDuration, double timelineStart, double gainDB,
                            double fadeIn, double fadeOut, double playbackRate, double pitchSemitones) {
    // The only constructor declared applies limits, so it gets harmless placeholders and the real
    // values are assigned afterwards. A new limited field needs its assignment here too, or loaded
    // clips would keep the placeholder.
    AudioClip clip(id, std::move(name), std::move(sourcePath), 0, 1, std::nullopt, 0, 0, 0, 0, 1, 0);
    clip.sourceStart = sourceStart;
    clip.duration = duration;
    clip.sourceTotalDuration = sourceTotalDuration;
    clip.timelineStart = timelineStart;
    clip.gainDB = gainDB;
    clip.fadeIn = fadeIn;
    clip.fadeOut = fadeOut;
    clip.playbackRate = playbackRate;
    clip.pitchSemitones = pitchSemitones;
    return clip;
}

nlohmann::json AudioClip::toJSON() const {
    return {
        {"id", id.string()},
        {"name", name},
        {"sourcePath", sourcePath},
        {"sourceStart", sourceStart},
        {"duration", duration},
        {"sourceTotalDuration", sourceTotalDuration},
        {"timelineStart", timelineStart},
        {"gainDB", gainDB},
        {"fadeIn", fadeIn},
        {"fadeOut", fadeOut},
        {"playbackRate", playbackRate},
        {"pitchSemitones", pitchSemitones},
    };
}

AudioClip AudioClip::fromJSON(const nlohmann::json& object) {
    using namespace ZarnJSON;
    // The keys must match those toJSON writes. sourceTotalDuration is required here, although the
    // constructor can do without it.
    return stored(SorvikJSONCoding::requireUUID(object, "id"), requireString(object, "name"),
                  requireString(object, "sourcePath"), requireNumber(object, "sourceStart"),
                  requireNumber(object, "duration"), requireNumber(object, "sourceTotalDuration"),
                  requireNumber(object, "timelineStart"), requireNumber(object, "gainDB"),
                  requireNumber(object, "fadeIn"), requireNumber(object, "fadeOut"),
                  requireNumber(object, "playbackRate"), requireNumber(object, "pitchSemitones"));
}
