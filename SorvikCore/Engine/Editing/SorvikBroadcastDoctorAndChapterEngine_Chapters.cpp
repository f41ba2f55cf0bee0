/*
 * Writes chapter markers as Audacity labels, FFmpeg metadata and WebVTT cues, and reads Audacity
 * labels back. Each writer sorts a copy of the chapters, ends each one where the next begins or at
 * the total duration, and cleans its title for the format's own syntax. Blank titles get a
 * numbered fallback, and unusable times become 0 rather than failing. The reader splits at the
 * same line breaks that the label writer removes from titles, and collects rejected lines with
 * their numbers instead of stopping.
 */
#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#include <fmt/format.h>

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace SorvikBroadcastDoctorAndChapterEngine {

namespace {

// Works on a copy so the caller's order stays untouched. nextBoundary depends on this order, since
// it takes the following element as the next chapter in time.
std::vector<ChapterMarker> sortedByTime(const std::vector<ChapterMarker>& chapters) {
    std::vector<ChapterMarker> sorted = chapters;
    ChapterMarker::sortByTime(sorted);
    return sorted;
}

// A time a writer can print and round: negative, not-a-number or infinite times give 0.
double writableSeconds(double seconds) noexcept {
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// Milliseconds, halves away from zero; kept within 64 bits for absurd times.
std::int64_t roundedMilliseconds(double seconds) noexcept {
    constexpr double largestMilliseconds = 9.0e15;
    // The cap comes before llround, whose result is unspecified when the value does not fit its
    // type.
    return std::llround(std::min(writableSeconds(seconds) * 1000.0, largestMilliseconds));
}

// Where chapter `index` of the sorted list ends before any per-format minimum.
double nextBoundary(const std::vector<ChapterMarker>& sorted, std::size_t index, double totalDuration) {
    // The last chapter ends at the total duration, which may lie before its start, so each writer
    // raises the result to at least the start.
    return index + 1 < sorted.size() ? sorted[index + 1].time : totalDuration;
}

std::string fallbackTitle(std::size_t number) {
    return fmt::format("Chapter {}", number);
}

// The byte length of a line break at `offset` (the characters the label reader splits at),
// or 0 when there is none there.
std::size_t lineBreakLength(std::string_view text, std::size_t offset) noexcept {
    const auto byte = static_cast<unsigned char>(text[offset]);
    // Line feed, vertical tab, form feed and carriage return are consecutive one-byte codes.
    if (byte >= 0x0A && byte <= 0x0D) {
        return 1;
    }
    // The two-byte UTF-8 form of U+0085, next line. The size test keeps a sequence cut off at the
    // end of the text from being read past it.
    if (byte == 0xC2 && offset + 1 < text.size() && static_cast<unsigned char>(text[offset + 1]) == 0x85) {
        return 2;
    }
    // U+2028 and U+2029, the line and paragraph separators, share their first two UTF-8 bytes and
    // differ in the third.
    if (byte == 0xE2 && offset + 2 < text.size() && static_cast<unsigned char>(text[offset + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[offset + 2]);
        if (last == 0xA8 || last == 0xA9) {
            return 3;
        }
    }
    return 0;
}

// Every line break (CR LF counts as one) and, when asked, every tab becomes one blank, so a
// title stays on its line.
std::string onOneLine(std::string_view text, bool tabsToo) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        if (const std::size_t length = lineBreakLength(text, offset); length > 0) {
            result += ' ';
            offset += text.compare(offset, 2, "\r\n") == 0 ? 2 : length;
        } else {
            result += tabsToo && text[offset] == '\t' ? ' ' : text[offset];
            ++offset;
        }
    }
    return result;
}

// Puts a backslash before each character that is syntax in an FFmpeg metadata file, so "A=B;C"
// becomes "A\=B\;C". A line feed stays in the value behind its backslash, which is why this writer
// does not flatten titles to one line.
std::string escapedFFMetadataValue(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char character : value) {
        if (character == '\\' || character == '=' || character == ';' || character == '#' || character == '\n') {
            escaped += '\\';
        }
        escaped += character;
    }
    return escaped;
}

// In a cue's text "<" opens a tag and "&" a character reference, so both are written as the
// format's references; ">" too, so the timing arrow "-->" cannot appear in a title.
std::string escapedCueText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        // One pass over the source characters, so the "&" of a reference just written is not
        // escaped a second time.
        switch (character) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += character;
        }
    }
    return escaped;
}

// Puts breaks between lines only. The metadata writer adds its own final break, while the cue
// writer gets one from the empty last element of its list.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            text += '\n';
        }
        text += lines[index];
    }
    return text;
}

// Created on first use and kept for the life of the process, so it is not freed after a parse.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtod in the C locale over the whole field.
std::optional<double> parsedNumber(const std::string& field) {
    // An empty field must be refused here: strtod_l would stop at its start, which is also its
    // end, and the check below would accept it as 0.
    if (field.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = strtod_l(field.c_str(), &end, cLocale());
    // Text after the number refuses the field, so "1.5s" is no number. Words such as "inf" and
    // "nan" do parse, which is why the reader tests for finite values itself.
    if (end != field.c_str() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty fields, so a line with n tabs gives n + 1 of them: "1.0", tab, tab, "X" gives "1.0",
// "" and "X". The views point into the given line and must not outlive its text.
std::vector<std::string_view> tabFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

} // namespace

std::string exportAudacityLabels(const std::vector<ChapterMarker>& chapters, double totalDuration) {
    const std::vector<ChapterMarker> sorted = sortedByTime(chapters);
    std::string text;
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const double start = writableSeconds(sorted[index].time);
        // A total duration before the last chapter's start gives a label of zero length instead of
        // one that ends before it begins.
        const double end = std::max(writableSeconds(nextBoundary(sorted, index, totalDuration)), start);
        // Tabs are replaced because they separate the fields of a label line. Trimming comes after
        // the replacement, so a title made of breaks and tabs ends up empty and takes the
        // fallback.
        std::string label = ZarnUnicodeText::trimmed(onOneLine(sorted[index].title, true));
        if (label.empty()) {
            label = fallbackTitle(index + 1);
        }
        text += fmt::format("{:.6f}\t{:.6f}\t{}\n", start, end, label);
    }
    return text;
}

AudacityLabelReading readAudacityLabels(std::string_view text) {
    AudacityLabelReading reading;
    std::size_t lineNumber = 1;
    std::size_t lineStart = 0;
    // Handles one line without its break. lineNumber is captured by reference, so the loop below
    // must raise it only after this call for an issue to carry the right number.
    auto readLine = [&](std::string_view line) {
        const std::string trimmedLine = ZarnUnicodeText::trimmed(line);
        if (trimmedLine.empty() || trimmedLine.front() == '#') {
            return;
        }
        const std::vector<std::string_view> fields = tabFields(line);
        // A second field must exist, but its content is not read: the end time plays no part
        // because a marker holds only a start.
        if (fields.size() < 2) {
            reading.skippedLines.push_back({lineNumber, "no tab after the start time"});
            return;
        }
        const std::optional<double> start = parsedNumber(ZarnUnicodeText::trimmed(fields[0]));
        if (!start) {
            reading.skippedLines.push_back({lineNumber, "the start time is not a number"});
            return;
        }
        if (!std::isfinite(*start)) {
            // A chapter at infinity or at not-a-number has no place on a timeline.
            reading.skippedLines.push_back({lineNumber, "the start time is not finite"});
            return;
        }
        std::string title;
        // Further tabs belong to the title, so its pieces are joined again with blanks.
        for (std::size_t index = 2; index < fields.size(); ++index) {
            if (index > 2) {
                title += ' ';
            }
            title += fields[index];
        }
        title = ZarnUnicodeText::trimmed(title);
        if (title.empty()) {
            // The number follows the file's order, as sorting comes later; rejected lines do not
            // use one up.
            title = fallbackTitle(reading.chapters.size() + 1);
        }
        reading.chapters.emplace_back(ZarnUUID::random(), std::move(title), *start > 0.0 ? *start : 0.0,
                                      std::string());
    };
    // Runs one step past the last byte and treats the end as a break, so a last line without one
    // is still read. When the text ends in a break, this step sees an empty line, which readLine
    // ignores.
    for (std::size_t offset = 0; offset <= text.size();) {
        const std::size_t length = offset < text.size() ? lineBreakLength(text, offset) : 1;
        if (length == 0) {
            ++offset;
            continue;
        }
        readLine(text.substr(lineStart, offset - lineStart));
        // The empty piece between CR and LF is no line of its own for the numbering.
        const bool carriageReturnBeforeLineFeed =
            offset + 1 < text.size() && text[offset] == '\r' && text[offset + 1] == '\n';
        if (!carriageReturnBeforeLineFeed) {
            ++lineNumber;
        }
        offset += length;
        lineStart = offset;
    }
    ChapterMarker::sortByTime(reading.chapters);
    return reading;
}

std::vector<ChapterMarker> parseAudacityLabels(std::string_view text) {
    return readAudacityLabels(text).chapters;
}

std::string exportFFMetadataChapters(const std::vector<ChapterMarker>& chapters, double totalDuration,
                                     std::string_view projectTitle) {
    std::vector<std::string> lines = {";FFMETADATA1", "title=" + escapedFFMetadataValue(projectTitle)};
    const std::vector<ChapterMarker> sorted = sortedByTime(chapters);
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const double time = writableSeconds(sorted[index].time);
        const std::int64_t startMilliseconds = roundedMilliseconds(time);
        // Each chapter lasts at least 1 ms, so two chapters both at 5 s give START=5000 and
        // END=5001 for the first.
        const std::int64_t endMilliseconds = std::max(
            roundedMilliseconds(std::max(time, writableSeconds(nextBoundary(sorted, index, totalDuration)))),
            startMilliseconds + 1);
        std::string title = ZarnUnicodeText::trimmed(sorted[index].title);
        if (title.empty()) {
            title = fallbackTitle(index + 1);
        }
        lines.insert(lines.end(), {"", "[CHAPTER]", "TIMEBASE=1/1000", fmt::format("START={}", startMilliseconds),
                                   fmt::format("END={}", endMilliseconds), "title=" + escapedFFMetadataValue(title)});
    }
    return joinedLines(lines) + '\n';
}

std::string exportWebVTTChapters(const std::vector<ChapterMarker>& chapters, double totalDuration) {
    std::vector<std::string> lines = {"WEBVTT", ""};
    const std::vector<ChapterMarker> sorted = sortedByTime(chapters);
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const double start = writableSeconds(sorted[index].time);
        // A cue must end after it starts, so chapters at the same time still get 10 ms each.
        const double end = std::max(writableSeconds(nextBoundary(sorted, index, totalDuration)), start + 0.01);
        // A line break would end the cue early; markup characters would be read as markup.
        std::string title = escapedCueText(ZarnUnicodeText::trimmed(onOneLine(sorted[index].title, false)));
        if (title.empty()) {
            title = fallbackTitle(index + 1);
        }
        // The empty last element becomes the blank line that separates this cue from the next.
        lines.insert(lines.end(), {fmt::format("{}", index + 1), formatVTTTime(start) + " --> " + formatVTTTime(end),
                                   title, ""});
    }
    return joinedLines(lines);
}

// Rounds to whole milliseconds before splitting, so a carry reaches the higher units: 59.9996 s
// gives "00:01:00.000", not 60 in the seconds place. 3725.5 s is 3725500 ms, which splits into 1
// h, 62 - 60 = 2 min, 3725 - 3720 = 5 s and 500 ms.
std::string formatVTTTime(double seconds) {
    const std::int64_t milliseconds = roundedMilliseconds(seconds);
    const std::int64_t hours = milliseconds / 3600000;
    const std::int64_t minutes = milliseconds / 60000 - hours * 60;
    const std::int64_t wholeSeconds = milliseconds / 1000 - (milliseconds / 60000) * 60;
    return fmt::format("{:02}:{:02}:{:02}.{:03}", hours, minutes, wholeSeconds, milliseconds % 1000);
}

} // namespace SorvikBroadcastDoctorAndChapterEngine
