#pragma once

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"

#include <string>
#include <vector>

// A titled point on the timeline.
struct ChapterMarker {
    ZarnUUID id;
    std::string title;
    double time;
    std::string notes;

    // A negative or not-a-number time becomes 0.
    ChapterMarker(ZarnUUID id, std::string title, double time, std::string notes);

    bool operator==(const ChapterMarker&) const = default;

    // A marker exactly as a project file holds it.
    static ChapterMarker stored(ZarnUUID id, std::string title, double time, std::string notes);

    // The record's object in a project file; reading takes every key as stored and
    // throws ZarnJSONError for a missing or mistyped one.
    nlohmann::json toJSON() const;
    static ChapterMarker fromJSON(const nlohmann::json& object);

    // Stable ascending sort by time, the order the project keeps.
    static void sortByTime(std::vector<ChapterMarker>& chapters);
};
