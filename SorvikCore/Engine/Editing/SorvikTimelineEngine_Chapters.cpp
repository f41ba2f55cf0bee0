/*
 * Adds, removes and replaces chapters on a copy of the project, and writes chapter lists out as
 * text or JSON. Adding and replacing sort the stored chapters by time, while removal leaves their
 * order alone. The exports take a bare list that may be unsorted, so they sort a copy of it first.
 */
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace SorvikTimelineEngine {

namespace {

void stamp(SorvikProject& project) {
    project.updatedAt = std::chrono::system_clock::now();
}

std::vector<ChapterMarker> sortedByTime(std::vector<ChapterMarker> chapters) {
    ChapterMarker::sortByTime(chapters);
    return chapters;
}

} // namespace

// Trimming only decides whether the title is blank; any other title is stored with its spaces. The
// default number comes from the count, not the position in time: with two chapters present, a new
// one at 0 s is still "Chapter 3".
AddedChapter addChapter(const std::string& title, double at, const std::string& notes, const SorvikProject& project) {
    const std::string chapterTitle = ZarnUnicodeText::trimmed(title).empty()
                                         ? "Chapter " + std::to_string(project.chapters.size() + 1)
                                         : title;
    ChapterMarker chapter(ZarnUUID::random(), chapterTitle, at, notes);
    SorvikProject result = project;
    result.chapters.push_back(chapter);
    ChapterMarker::sortByTime(result.chapters);
    stamp(result);
    return AddedChapter{std::move(result), std::move(chapter)};
}

SorvikProject removeChapter(const ZarnUUID& id, const SorvikProject& project) {
    SorvikProject result = project;
    std::erase_if(result.chapters, [&](const ChapterMarker& chapter) { return chapter.id == id; });
    stamp(result);
    return result;
}

// The replacement may carry a different time, hence the sort. An unknown id returns the project
// unstamped.
SorvikProject updateChapter(const ChapterMarker& chapter, const SorvikProject& project) {
    SorvikProject result = project;
    const auto found = std::find_if(result.chapters.begin(), result.chapters.end(),
                                    [&](const ChapterMarker& candidate) { return candidate.id == chapter.id; });
    if (found == result.chapters.end()) {
        return project;
    }
    *found = chapter;
    ChapterMarker::sortByTime(result.chapters);
    stamp(result);
    return result;
}

std::string exportChaptersAsText(const std::vector<ChapterMarker>& chapters) {
    std::string text;
    for (const ChapterMarker& chapter : sortedByTime(chapters)) {
        text += SorvikTimeFormatter::chapterTimestamp(chapter.time) + " " + chapter.title + "\n";
    }
    if (!text.empty()) {
        // Drops the line feed after the last chapter; the check matters because pop_back on an
        // empty string is undefined.
        text.pop_back();
    }
    return text;
}

std::string exportChaptersAsJSON(const std::vector<ChapterMarker>& chapters) {
    // Starts as an array so that an empty list exports as [] and not null. Times are rounded to
    // milliseconds below: 12.34567 becomes 12.346.
    nlohmann::json items = nlohmann::json::array();
    for (const ChapterMarker& chapter : sortedByTime(chapters)) {
        // std::round takes halves away from zero.
        nlohmann::json item = {{"startTime", std::round(chapter.time * 1000) / 1000}, {"title", chapter.title}};
        if (!chapter.notes.empty()) {
            item["notes"] = chapter.notes;
        }
        items.push_back(std::move(item));
    }
    return ZarnJSON::pretty({{"version", "1.2.0"}, {"chapters", std::move(items)}});
}

} // namespace SorvikTimelineEngine
