#pragma once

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

    // Stable ascending sort by time, the order the project keeps.
    static void sortByTime(std::vector<ChapterMarker>& chapters);
};
