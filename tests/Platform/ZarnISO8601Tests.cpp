/*
 * Checks that time points become UTC text and that text becomes time points again. Expected times
 * are built from calendar fields by one helper, so they do not depend on the parser. The
 * formatters drop what they cannot show, while the parser is strict and answers nullopt for other
 * forms or times out of range.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "Platform/Time/ZarnISO8601.hpp"

using namespace std::chrono;

namespace {
// Treats the fields as UTC and adds the time of day to the midnight that starts the date.
system_clock::time_point at(int y, unsigned m, unsigned d, int hh, int mm, int ss, int ms = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss} + milliseconds{ms};
}
} // namespace

TEST(ZarnISO8601, FormatsUTCWithWholeSecondsOrMilliseconds) {
    // The extra 999 µs show that the fraction is cut, not rounded: 5.123999 s must give .123, not
    // .124.
    const auto time = at(2026, 12, 21, 12, 0, 5, 123) + microseconds{999};
    EXPECT_EQ(ZarnISO8601::format(time), "2026-12-21T12:00:05Z");
    EXPECT_EQ(ZarnISO8601::formatWithMilliseconds(time), "2026-12-21T12:00:05.123Z");
    // Before the epoch the fraction still rounds towards the earlier second.
    const auto early = at(1969, 12, 31, 23, 59, 59, 500);
    // This is half a second before the epoch; cutting towards zero would give 1970-01-01T00:00:00Z
    // instead.
    EXPECT_EQ(ZarnISO8601::format(early), "1969-12-31T23:59:59Z");
    EXPECT_EQ(ZarnISO8601::formatWithMilliseconds(early), "1969-12-31T23:59:59.500Z");
}

TEST(ZarnISO8601, ParsesBothFormsAndOffsets) {
    struct Case {
        const char* text;
        system_clock::time_point expected;
    };
    // An offset is subtracted to reach UTC: 11:30 at +02:00 is 09:30, and 23:00 at -10:30 is 09:30
    // on the next day, here across the end of February. A one-digit fraction counts tenths, so .5
    // is 500 ms.
    const Case cases[] = {
        {"2026-03-01T09:30:00Z", at(2026, 3, 1, 9, 30, 0)},
        {"2026-03-01T09:30:00.250Z", at(2026, 3, 1, 9, 30, 0, 250)},
        {"2026-03-01T09:30:00.5Z", at(2026, 3, 1, 9, 30, 0, 500)},
        {"2026-03-01T11:30:00+02:00", at(2026, 3, 1, 9, 30, 0)},
        {"2026-02-28T23:00:00-10:30", at(2026, 3, 1, 9, 30, 0)},
        {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
    };
    for (const Case& testCase : cases) EXPECT_EQ(ZarnISO8601::parse(testCase.text), testCase.expected) << testCase.text;
}

TEST(ZarnISO8601, RejectsAnythingElse) {
    // Field ranges are checked against the calendar, so 29 February fails in 2025, and hour 24 and
    // second 60 are refused. The zone is required, and an offset needs its colon.
    for (const char* text : {"", "2026-03-01", "2026-03-01T09:30Z", "2026-03-01T09:30:00", "2026-03-01 09:30:00Z",
                             "2026-13-01T09:30:00Z", "2025-02-29T00:00:00Z", "2026-03-01T24:00:00Z",
                             "2026-03-01T09:60:00Z", "2026-03-01T09:30:60Z", "2026-03-01T09:30:00.Z",
                             "2026-03-01T09:30:00ZZ", "2026-03-01T09:30:00+0200", "26-03-01T09:30:00Z",
                             " 2026-03-01T09:30:00Z", "2026-03-01t09:30:00z",
                             // well formed, but beyond what the clock can hold
                             "0026-03-01T09:30:00Z", "1600-01-01T00:00:00Z", "2300-01-01T00:00:00Z"})
        EXPECT_EQ(ZarnISO8601::parse(text), std::nullopt) << text;
}

TEST(ZarnISO8601, FormattedTextReadsBack) {
    const auto time = at(2031, 7, 4, 1, 2, 3, 456);
    // The short form has no fraction, so the 456 ms are lost on the way back.
    EXPECT_EQ(ZarnISO8601::parse(ZarnISO8601::format(time)), at(2031, 7, 4, 1, 2, 3));
    EXPECT_EQ(ZarnISO8601::parse(ZarnISO8601::formatWithMilliseconds(time)), time);
}
