/*
 * Builds chapter markers by two routes and reads, writes and sorts them. The constructor limits
 * the time, while fromJSON goes through stored, which puts the raw time back, so loading and
 * saving a project does not alter it. Limits belong in the constructor alone.
 */
#include "SorvikCore/Models/ChapterMarker.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <algorithm>
#include <utility>

ChapterMarker::ChapterMarker(ZarnUUID id, std::string title, double time, std::string notes)
    : id(id), title(std::move(title)), time(atLeast(time, 0)), notes(std::move(notes)) {}

ChapterMarker ChapterMarker::stored(ZarnUUID id, std::string title, double time, std::string notes) {
    // The 0 merely satisfies the constructor; the assignment below brings in the real time past
    // the limit, so a stored -2 stays -2.
    ChapterMarker marker(id, std::move(title), 0, std::move(notes));
    marker.time = time;
    return marker;
}

void ChapterMarker::sortByTime(std::vector<ChapterMarker>& chapters) {
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const ChapterMarker& left, const ChapterMarker& right) { return orderedBefore(left.time, right.time); });
}

nlohmann::json ChapterMarker::toJSON() const {
    return {{"id", id.string()}, {"title", title}, {"time", time}, {"notes", notes}};
}

ChapterMarker ChapterMarker::fromJSON(const nlohmann::json& object) {
    return stored(SorvikJSONCoding::requireUUID(object, "id"), ZarnJSON::requireString(object, "title"),
                  ZarnJSON::requireNumber(object, "time"), ZarnJSON::requireString(object, "notes"));
}
