/*
 * Checks the chapter writers for Audacity labels, FFmpeg metadata and WebVTT, and the reader that
 * takes labels back in. The first tests compare exact text, including awkward titles, equal times
 * and malformed input lines. The later ones hand the output to the real ffmpeg and ffprobe and
 * look at what those tools understood, which catches text that matches our expectation but not the
 * format. They need both tools in /usr/bin. Small helpers turn FFmpeg's WebVTT output back into
 * cues for comparison.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"

namespace {

namespace Engine = SorvikBroadcastDoctorAndChapterEngine;

// The notes text appears in none of the expected outputs, so a writer that let notes through would
// fail the exact comparisons.
ChapterMarker chapter(std::string title, double time) {
    return ChapterMarker(ZarnUUID::random(), std::move(title), time, "notes are never written");
}

// One input with the text expected from each of the three writers. The project title goes to the
// metadata writer only.
struct WriterCase {
    std::string name;
    std::vector<ChapterMarker> chapters;
    double totalDuration;
    std::string projectTitle;
    std::string labels;
    std::string ffmetadata;
    std::string webvtt;
};

TEST(ChapterInterchangeFormats, WritersProduceExactText) {
    // A chapter ends where the next one starts, and the last ends at the total duration or at its
    // own start if that is later. In the second case "Late" starts at 20 with a total of 10: the
    // labels allow 20 to 20, the metadata makes it at least 1 ms long (20001) and WebVTT at least
    // 10 ms (20.010). "A" shares its start with "B" and is stretched in the same way, which makes
    // it overlap "B" slightly.
    const std::vector<WriterCase> cases = {
        {"two chapters", {chapter("Intro", 0.0), chapter("Main", 90.5)}, 300.0, "Show",
         "0.000000\t90.500000\tIntro\n90.500000\t300.000000\tMain\n",
         ";FFMETADATA1\ntitle=Show\n\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=90500\ntitle=Intro\n"
         "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=90500\nEND=300000\ntitle=Main\n",
         "WEBVTT\n\n1\n00:00:00.000 --> 00:01:30.500\nIntro\n\n2\n00:01:30.500 --> 00:05:00.000\nMain\n"},
        {"out of order, equal times keep input order, last past the end",
         {chapter("Late", 20.0), chapter("A", 5.0), chapter("B", 5.0)}, 10.0, "",
         "5.000000\t5.000000\tA\n5.000000\t20.000000\tB\n20.000000\t20.000000\tLate\n",
         ";FFMETADATA1\ntitle=\n\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=5000\nEND=5001\ntitle=A\n"
         "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=5000\nEND=20000\ntitle=B\n"
         "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=20000\nEND=20001\ntitle=Late\n",
         "WEBVTT\n\n1\n00:00:05.000 --> 00:00:05.010\nA\n\n2\n00:00:05.000 --> 00:00:20.000\nB\n"
         "\n3\n00:00:20.000 --> 00:00:20.010\nLate\n"},
        {"blank titles are numbered, special characters escaped", {chapter("  ", 1.0), chapter("a\tb\nc=d;#\\", 2.0)},
         3.0, "\\",
         "1.000000\t2.000000\tChapter 1\n2.000000\t3.000000\ta b c=d;#\\\n",
         ";FFMETADATA1\ntitle=\\\\\n\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Chapter 1\n"
         "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\ntitle=a\tb\\\nc\\=d\\;\\#\\\\\n",
         "WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nChapter 1\n\n2\n00:00:02.000 --> 00:00:03.000\na\tb c=d;#\\\n"},
        {"no chapters", {}, 60.0, "Empty", "", ";FFMETADATA1\ntitle=Empty\n", "WEBVTT\n"},
        {"millisecond rounding goes away from zero", {chapter("Half", 1.0005)}, 2.0, "x",
         "1.000500\t2.000000\tHalf\n",
         ";FFMETADATA1\ntitle=x\n\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1001\nEND=2000\ntitle=Half\n",
         "WEBVTT\n\n1\n00:00:01.001 --> 00:00:02.000\nHalf\n"},
    };
    // Line breaks in titles are handled per format: labels and WebVTT put a space, while the
    // metadata keeps the break behind a backslash, as it does for = ; # and the backslash itself.
    // A tab separates label fields, so only the label writer replaces it. Without chapters, the
    // metadata and WebVTT headers are still written.
    for (const WriterCase& writerCase : cases) {
        SCOPED_TRACE(writerCase.name);
        EXPECT_EQ(Engine::exportAudacityLabels(writerCase.chapters, writerCase.totalDuration), writerCase.labels);
        EXPECT_EQ(Engine::exportFFMetadataChapters(writerCase.chapters, writerCase.totalDuration, writerCase.projectTitle),
                  writerCase.ffmetadata);
        EXPECT_EQ(Engine::exportWebVTTChapters(writerCase.chapters, writerCase.totalDuration), writerCase.webvtt);
    }
}

TEST(ChapterInterchangeFormats, VTTTimestamps) {
    // Rounding to milliseconds has to come before the split into fields: 59.9996 s becomes 60000
    // ms and carries over to 00:01:00.000, where a late rounding could print 60 seconds. Negative
    // times and NaN fall back to zero, and hours are not limited to two digits.
    const std::vector<std::pair<double, std::string>> cases = {
        {3725.5, "01:02:05.500"}, {360000.0, "100:00:00.000"}, {-4.0, "00:00:00.000"},
        {59.9996, "00:01:00.000"}, {0.0005, "00:00:00.001"},   {std::nan(""), "00:00:00.000"},
    };
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(Engine::formatVTTTime(seconds), expected) << seconds;
    }
}

TEST(ChapterInterchangeFormats, WebVTTTitlesCannotBreakTheCueStructure) {
    // A blank line would end a cue and "-->" would read as a timing line, so neither may survive
    // in a title. CR LF turns into one space and other breaks into one each, which is why the
    // empty line leaves two spaces. Ampersands are escaped without checking for an existing
    // reference, so "&amp;" becomes "&amp;amp;". A title of breaks alone counts as blank and gets
    // its number.
    const std::string text = Engine::exportWebVTTChapters(
        {chapter("Line one\r\nline two\n\nthree\u2028four", 0.0), chapter("a --> b--->c", 1.0), chapter("\n\n", 2.0),
         chapter(" Q&A with <guests> & 5 < 6 &amp; ", 3.0)},
        4.0);
    EXPECT_EQ(text,
              "WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\nLine one line two  three four\n"
              "\n2\n00:00:01.000 --> 00:00:02.000\na --&gt; b---&gt;c\n"
              "\n3\n00:00:02.000 --> 00:00:03.000\nChapter 3\n"
              "\n4\n00:00:03.000 --> 00:00:04.000\nQ&amp;A with &lt;guests&gt; &amp; 5 &lt; 6 &amp;amp;\n");
}

TEST(ChapterInterchangeFormats, LabelTitlesStayOnTheirLine) {
    // A label is one line, so a lone CR and the Unicode paragraph separator have to go as well as
    // the newline.
    const std::string text = Engine::exportAudacityLabels({chapter("one\rtwo\u2029three", 0.0)}, 1.0);
    EXPECT_EQ(text, "0.000000\t1.000000\tone two three\n");
    const auto back = Engine::parseAudacityLabels(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].title, "one two three");
}

TEST(ChapterInterchangeFormats, LabelReaderSkipsCommentsAndReportsMalformedLines) {
    const std::string text =
        "# exported labels\r\n"
        "12.5\t13\tSecond part\r\n"
        "abc\t1\tNot a number\r\n"
        "3.25\t\r\n"
        "  +0.5 \tend is ignored\tsplit\t title \r\n"
        "no tab here\r\n"
        "inf\t1\tinfinite\r\n"
        "\r\n"
        "-2\t0\tNegative\n"
        "1e1x\t0\tTrailing garbage";
    // The number must fill its whole field, so "1e1x" is refused, while surrounding spaces and a
    // plus sign are fine. The end time is not used. The last line counts although no newline
    // follows it.
    const Engine::AudacityLabelReading reading = Engine::readAudacityLabels(text);
    std::vector<std::pair<std::string, double>> chapters;
    for (const ChapterMarker& marker : reading.chapters) {
        chapters.emplace_back(marker.title, marker.time);
        EXPECT_TRUE(marker.notes.empty());
    }
    // Sorted by time, with -2 raised to 0. The untitled label is called "Chapter 2" because it was
    // the second one accepted in reading order, even though it stands third after sorting. Further
    // tabs belong to the title and become spaces.
    const std::vector<std::pair<std::string, double>> expected = {
        {"Negative", 0.0}, {"split  title", 0.5}, {"Chapter 2", 3.25}, {"Second part", 12.5}};
    EXPECT_EQ(chapters, expected);
    // Line numbers start at 1 and count comments and blank lines too, though those two are passed
    // over without being reported.
    const std::vector<Engine::AudacityLabelIssue> issues = {
        {3, "the start time is not a number"},
        {6, "no tab after the start time"},
        {7, "the start time is not finite"},
        {10, "the start time is not a number"},
    };
    EXPECT_EQ(reading.skippedLines, issues);
    EXPECT_EQ(Engine::parseAudacityLabels(text).size(), 4u);
}

TEST(ChapterInterchangeFormats, LabelsReadBackWhatTheWriterWrote) {
    // The times survive six decimals exactly, so they can be compared for equality. Titles do not
    // all come back as they were: the blank one returns as "Chapter 2" and the tab as a space.
    const std::vector<ChapterMarker> original = {chapter("Intro", 0.0), chapter("  ", 42.125), chapter("Outro\tend", 61.0)};
    const auto back = Engine::parseAudacityLabels(Engine::exportAudacityLabels(original, 70.0));
    ASSERT_EQ(back.size(), 3u);
    const std::vector<std::pair<std::string, double>> expected = {{"Intro", 0.0}, {"Chapter 2", 42.125}, {"Outro end", 61.0}};
    for (std::size_t index = 0; index < back.size(); ++index) {
        EXPECT_EQ(back[index].title, expected[index].first);
        EXPECT_EQ(back[index].time, expected[index].second);
    }
}

} // namespace

namespace {

ZarnProcessResult runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    return ZarnProcessRunner::run("/usr/bin/" + tool, arguments, std::nullopt, std::nullopt, true);
}

// "MM:SS.mmm" or "HH:MM:SS.mmm" in milliseconds.
long long cueMilliseconds(const std::string& stamp) {
    // Works for either form by treating the fields as digits in base 60: "01:02:05.500" goes 1,
    // then 1 * 60 + 2 = 62, then 62 * 60 + 5 = 3725 seconds, and so 3725500 ms. The fraction is
    // read as a whole number, so it must have exactly three digits.
    long long total = 0;
    std::size_t start = 0;
    for (std::size_t colon = stamp.find(':'); colon != std::string::npos; colon = stamp.find(':', start)) {
        total = total * 60 + std::stoll(stamp.substr(start, colon - start));
        start = colon + 1;
    }
    const std::size_t point = stamp.find('.', start);
    return (total * 60 + std::stoll(stamp.substr(start, point - start))) * 1000 + std::stoll(stamp.substr(point + 1));
}

struct Cue {
    std::string identifier;
    long long start, end;
    std::string text;
    bool operator==(const Cue&) const = default;
    // Found by GoogleTest when a comparison fails, so that cues are printed as text.
    friend void PrintTo(const Cue& cue, std::ostream* out) {
        *out << cue.identifier << " " << cue.start << "-" << cue.end << " [" << cue.text << "]";
    }
};

// The cues of a WebVTT text with one-line payloads, as FFmpeg's muxer writes them back.
std::vector<Cue> cuesOf(const std::string& text) {
    std::vector<Cue> cues;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    // A cue is three lines: identifier, timing, text. It is recognised by a filled line followed
    // by one with an arrow, which passes over the header and blank lines. The bound keeps index +
    // 2 inside the list.
    for (std::size_t index = 0; index + 2 < lines.size(); ++index) {
        const std::size_t arrow = lines[index + 1].find(" --> ");
        if (lines[index].empty() || arrow == std::string::npos) {
            continue;
        }
        // The 5 is the length of " --> ", so the second stamp starts right after the arrow.
        cues.push_back({lines[index], cueMilliseconds(lines[index + 1].substr(0, arrow)),
                        cueMilliseconds(lines[index + 1].substr(arrow + 5)), lines[index + 2]});
        // Together with the loop's own step this moves past all three lines, so a cue's text is
        // not taken for the next identifier.
        index += 2;
    }
    return cues;
}

TEST(ChapterInterchangeFormats, LabelNumbersIgnoreTheProcessLocale) {
    // A German locale: decimal comma.
    const std::string german = sorvik::test::germanLocaleName();
    ASSERT_FALSE(german.empty()) << "no German locale and localedef could not make one";
    // Copied into a string, because a later setlocale call may overwrite the buffer it returned.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, german.c_str()), nullptr);
    ASSERT_EQ(std::strtod("2,5", nullptr), 2.5); // the locale is in force
    // Under this locale strtod would read "2,5" as 2.5 and stop at the point in "1.5". The label
    // reader must do the opposite: accept the first line and skip the second.
    const auto chapters = Engine::parseAudacityLabels("1.5\t2\tPoint\n2,5\t3\tComma\n");
    const std::string labels = Engine::exportAudacityLabels(chapters, 4.0);
    // Put back before the checks on the results, since a failing ASSERT leaves the test at once
    // and later tests would inherit the decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters[0].time, 1.5);
    EXPECT_EQ(labels, "1.500000\t4.000000\tPoint\n");
}

// One title for each hazard in WebVTT: line breaks, an arrow, a blank title and markup characters.
// The times also cross the one-hour mark.
const std::vector<ChapterMarker> awkwardChapters = {
    chapter("Intro", 0.0),
    chapter("Two\nlines\r\n\nand a gap", 90.5),
    chapter("Arrow --> inside", 150.25),
    chapter("  ", 3725.5),
    chapter("Q&A with <guests> & 5 < 6", 3800.0),
};

TEST(ChapterInterchangeFormats, FFmpegParsesTheWebVTTChapters) {
    const auto folder = sorvik::test::makeTemporaryDirectory("vtt");
    const auto vtt = folder / "chapters.vtt";
    sorvik::test::writeFile(vtt, Engine::exportWebVTTChapters(awkwardChapters, 4000.0));
    // Copying the subtitle stream passes the cue text on undecoded, so the expected titles below
    // still hold their escaped references. This run checks the cue structure and the times.
    const ZarnProcessResult result =
        runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", vtt.string(), "-c:s", "copy", "-f", "webvtt", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.stderr;
    EXPECT_EQ(result.stderr, "");
    const std::vector<Cue> expected = {
        {"1", 0, 90500, "Intro"},
        {"2", 90500, 150250, "Two lines  and a gap"},
        {"3", 150250, 3725500, "Arrow --&gt; inside"},
        {"4", 3725500, 3800000, "Chapter 4"},
        {"5", 3800000, 4000000, "Q&amp;A with &lt;guests&gt; &amp; 5 &lt; 6"},
    };
    EXPECT_EQ(cuesOf(result.stdout), expected) << result.stdout;

    // FFmpeg's WebVTT decoder reads tags and references as a player does; its subtitle events
    // show every title as written.
    const ZarnProcessResult decoded =
        runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", vtt.string(), "-f", "ass", "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.stderr;
    std::vector<std::string> shown;
    std::istringstream events(decoded.stdout);
    // Text is the last field of an event and may hold commas itself, so the fields are counted
    // from the front. Lines can end in CR LF and getline removes only the LF, so the CR is cut off
    // by hand.
    for (std::string line; std::getline(events, line);) {
        if (line.starts_with("Dialogue: ")) {
            // The text follows the ninth comma.
            std::size_t position = 0;
            for (int comma = 0; comma < 9; ++comma) {
                position = line.find(',', position) + 1;
            }
            shown.push_back(line.substr(position, line.find_last_not_of('\r') + 1 - position));
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Intro", "Two lines  and a gap", "Arrow --> inside", "Chapter 4",
                                               "Q&A with <guests> & 5 < 6"}));
}

TEST(ChapterInterchangeFormats, FFmpegAppliesTheMetadataChaptersToAnM4A) {
    const auto folder = sorvik::test::makeTemporaryDirectory("ffmetadata");
    const auto plain = folder / "plain.m4a";
    const auto chaptered = folder / "chaptered.m4a";
    const auto metadata = folder / "chapters.txt";
    // Makes 12 seconds of silence as AAC, so the test needs no audio file of its own.
    ASSERT_EQ(runTool("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t",
                                 "12", "-c:a", "aac", plain.string()})
                  .exitCode,
              0);
    // The second title holds each character that the metadata writer escapes, and FFmpeg has to
    // undo all of it. The empty title should arrive as "Chapter 3".
    const std::vector<ChapterMarker> chapters = {
        chapter("Intro", 0.0), chapter("Keys=values; #tags \\ and\nbreaks", 2.5), chapter("", 7.0)};
    sorvik::test::writeFile(metadata, Engine::exportFFMetadataChapters(chapters, 12.0, "Show = #1; pilot"));
    // Input 0 gives the audio, while the tags and chapters are both taken from input 1, the
    // metadata file. The streams are copied, not encoded again.
    const ZarnProcessResult applied =
        runTool("ffmpeg", {"-nostdin", "-v", "error", "-i", plain.string(), "-i", metadata.string(), "-map", "0:a",
                           "-map_metadata", "1", "-map_chapters", "1", "-c", "copy", chaptered.string()});
    ASSERT_EQ(applied.exitCode, 0) << applied.stderr;
    const ZarnProcessResult probed = runTool(
        "ffprobe", {"-v", "error", "-show_chapters", "-show_entries", "format_tags=title", "-of", "json", chaptered.string()});
    ASSERT_EQ(probed.exitCode, 0) << probed.stderr;
    const nlohmann::json report = nlohmann::json::parse(probed.stdout);
    EXPECT_EQ(report["format"]["tags"]["title"], "Show = #1; pilot");
    // The last chapter ends at 12 s, the total duration given to the writer, because no later
    // chapter closes it.
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"0.000000", "2.500000", "Intro"},
        {"2.500000", "7.000000", "Keys=values; #tags \\ and\nbreaks"},
        {"7.000000", "12.000000", "Chapter 3"},
    };
    std::vector<std::tuple<std::string, std::string, std::string>> read;
    for (const nlohmann::json& entry : report["chapters"]) {
        read.emplace_back(entry["start_time"], entry["end_time"], entry["tags"]["title"]);
    }
    EXPECT_EQ(read, expected) << probed.stdout;
}

} // namespace
