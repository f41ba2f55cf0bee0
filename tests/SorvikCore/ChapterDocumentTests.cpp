/*
 * Checks the two chapter exports of the timeline engine, a plain text list and a JSON document.
 * Both sort by time, but the text cuts times down to whole seconds while the JSON rounds them to
 * milliseconds.
 */
#include "Platform/JSON/ZarnJSON.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

ChapterMarker chapter(double time, std::string title, std::string notes = "") {
    ChapterMarker marker(ZarnUUID::random(), std::move(title), 0, std::move(notes));
    // Set after construction, so that -5 and infinity reach the exporters exactly as given.
    marker.time = time; // as a project file may hold it
    return marker;
}

} // namespace

TEST(ChapterDocumentTest, TextListIsSortedStampedAndUnescaped) {
    EXPECT_EQ(SorvikTimelineEngine::exportChaptersAsText({}), "");
    EXPECT_EQ(SorvikTimelineEngine::exportChaptersAsText({chapter(65, "B"), chapter(5, "A")}), "00:05 A\n01:05 B");
    // Fractions are dropped, so 3599.9 stays 59:59. Hours appear from 3600 s on and may grow to
    // three digits, and a negative time is stamped as zero.
    EXPECT_EQ(SorvikTimelineEngine::exportChaptersAsText(
                  {chapter(360000, "Last"), chapter(3600, "Hour"), chapter(3599.9, "Almost"), chapter(-5, "Negative")}),
              "00:00 Negative\n59:59 Almost\n01:00:00 Hour\n100:00:00 Last");
    // Equal times keep their input order.
    EXPECT_EQ(SorvikTimelineEngine::exportChaptersAsText({chapter(1, "Two\nlines"), chapter(1, "Same time")}),
              "00:01 Two\nlines\n00:01 Same time");
}

TEST(ChapterDocumentTest, JSONDocument) {
    EXPECT_EQ(ZarnJSON::parse(SorvikTimelineEngine::exportChaptersAsJSON({})),
              (nlohmann::json{{"chapters", nlohmann::json::array()}, {"version", "1.2.0"}}));

    const std::string text = SorvikTimelineEngine::exportChaptersAsJSON(
        {chapter(65, "Second", "Talk / notes"), chapter(12.3456, "First"), chapter(70.0005, "Third", "  ")});
    const nlohmann::json document = ZarnJSON::parse(text);
    ASSERT_EQ(document["chapters"].size(), 3u);
    // 12.3456 becomes 12.346. Empty notes leave the key out, whereas notes of two spaces are kept
    // below.
    EXPECT_EQ(document["chapters"][0], (nlohmann::json{{"startTime", 12.346}, {"title", "First"}}));
    EXPECT_EQ(document["chapters"][1],
              (nlohmann::json{{"notes", "Talk / notes"}, {"startTime", 65.0}, {"title", "Second"}}));
    EXPECT_EQ(document["chapters"][2]["notes"], "  ");
    EXPECT_EQ(document["chapters"][2]["startTime"], 70.001);
    EXPECT_EQ(document["version"], "1.2.0");
    // Key order is checked in the raw text, because comparing parsed objects ignores it.
    EXPECT_LT(text.find("\"chapters\""), text.find("\"version\""));
    EXPECT_LT(text.find("\"notes\""), text.find("\"startTime\"", text.find("\"notes\"")));

    // JSON has no number for infinity, so the export must throw.
    EXPECT_THROW(SorvikTimelineEngine::exportChaptersAsJSON({chapter(std::numeric_limits<double>::infinity(), "x")}),
                 ZarnJSONError);
}
