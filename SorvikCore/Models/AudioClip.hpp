#pragma once

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"

#include <filesystem>
#include <optional>
#include <string>

// A stretch of a source audio file placed on the timeline. Source times count
// from the start of the source file, timeline times from the start of the project.
struct AudioClip {
    ZarnUUID id;
    std::string name;
    std::string sourcePath;
    double sourceStart;
    double duration;
    double sourceTotalDuration;
    double timelineStart;
    double gainDB;
    double fadeIn;
    double fadeOut;
    // Stored and carried through every edit; no stage applies them yet.
    double playbackRate;
    double pitchSemitones;

    // Applies the limits in field order, so the fades see the corrected duration.
    // An absent total duration becomes sourceStart + duration.
    AudioClip(ZarnUUID id, std::string name, std::string sourcePath, double sourceStart, double duration,
              std::optional<double> sourceTotalDuration, double timelineStart, double gainDB, double fadeIn,
              double fadeOut, double playbackRate, double pitchSemitones);

    double sourceEnd() const noexcept { return sourceStart + duration; }
    double timelineEnd() const noexcept { return timelineStart + duration; }
    std::filesystem::path sourceURL() const { return std::filesystem::path(sourcePath); }
    double linearGain() const noexcept;

    bool operator==(const AudioClip&) const = default;

    // A clip exactly as a project file holds it: no limits applied.
    static AudioClip stored(ZarnUUID id, std::string name, std::string sourcePath, double sourceStart,
                            double duration, double sourceTotalDuration, double timelineStart, double gainDB,
                            double fadeIn, double fadeOut, double playbackRate, double pitchSemitones);

    // The record's object in a project file; reading takes every key as stored and
    // throws ZarnJSONError for a missing or mistyped one.
    nlohmann::json toJSON() const;
    static AudioClip fromJSON(const nlohmann::json& object);
};
