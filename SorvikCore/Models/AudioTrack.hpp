#pragma once

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Models/AudioClip.hpp"
#include "SorvikCore/Models/SorvikTrackColor.hpp"

#include <string>
#include <vector>

// A named track with its mix settings and its clips, kept in timeline order.
struct AudioTrack {
    ZarnUUID id;
    std::string name;
    double volume; // linear, 1 = unity
    double pan;    // -1 left .. +1 right
    bool isMuted;
    bool isSolo;
    bool isArmedForRecord;
    SorvikTrackColor color;
    std::vector<AudioClip> clips;

    // Clamps volume to 0..2 and pan to -1..1; sorts the clips (stable) by timelineStart.
    AudioTrack(ZarnUUID id, std::string name, double volume, double pan, bool isMuted, bool isSolo,
               bool isArmedForRecord, SorvikTrackColor color, std::vector<AudioClip> clips);

    // The latest clip end, 0 without clips.
    double duration() const noexcept;

    bool operator==(const AudioTrack&) const = default;

    // A track exactly as a project file holds it: no limits, clips in the given order.
    static AudioTrack stored(ZarnUUID id, std::string name, double volume, double pan, bool isMuted, bool isSolo,
                             bool isArmedForRecord, SorvikTrackColor color, std::vector<AudioClip> clips);

    // The record's object in a project file; reading takes every key as stored and
    // throws ZarnJSONError for a missing or mistyped one.
    nlohmann::json toJSON() const;
    static AudioTrack fromJSON(const nlohmann::json& object);

    // Stable ascending sort by timelineStart, the order every edit keeps.
    static void sortClips(std::vector<AudioClip>& clips);
};
