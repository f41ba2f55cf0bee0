#pragma once

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"
#include "SorvikCore/Models/AudioTrack.hpp"
#include "SorvikCore/Models/ChapterMarker.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/SilenceDetectionConfig.hpp"

#include <chrono>
#include <string>
#include <vector>

// The project document: everything a user edits, as one plain value. Every edit
// takes a project and returns a new one.
struct SorvikProject {
    using Date = std::chrono::system_clock::time_point;

    ZarnUUID id;
    std::string name;
    double sampleRate; // never clamped; renders check it (SorvikCheckedConversions)
    std::vector<AudioTrack> tracks;
    std::vector<ChapterMarker> chapters; // ascending time
    MasteringChainSettings mastering;
    SilenceDetectionConfig silenceConfig;
    Date createdAt;
    Date updatedAt;

    // Stores everything as given, except that the chapters are sorted (stable) by time.
    SorvikProject(ZarnUUID id, std::string name, double sampleRate, std::vector<AudioTrack> tracks,
                  std::vector<ChapterMarker> chapters, MasteringChainSettings mastering,
                  SilenceDetectionConfig silenceConfig, Date createdAt, Date updatedAt);

    // The later of the latest clip end and the latest chapter.
    double totalDuration() const noexcept;

    bool operator==(const SorvikProject&) const = default;

    // Two empty tracks, an intro chapter and the Apple Podcasts mastering.
    static SorvikProject starterSession();

    // A project exactly as a file holds it: chapters in the given order.
    static SorvikProject stored(ZarnUUID id, std::string name, double sampleRate, std::vector<AudioTrack> tracks,
                                std::vector<ChapterMarker> chapters, MasteringChainSettings mastering,
                                SilenceDetectionConfig silenceConfig, Date createdAt, Date updatedAt);

    // The record's object in a project file; reading takes every key as stored and
    // throws ZarnJSONError for a missing or mistyped one.
    nlohmann::json toJSON() const;
    static SorvikProject fromJSON(const nlohmann::json& object);

private:
    struct Unsorted {};
    SorvikProject(Unsorted, ZarnUUID id, std::string name, double sampleRate, std::vector<AudioTrack> tracks,
                  std::vector<ChapterMarker> chapters, MasteringChainSettings mastering,
                  SilenceDetectionConfig silenceConfig, Date createdAt, Date updatedAt);
};
