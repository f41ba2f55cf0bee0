/*
 * Checks the text that ZarnByteFormatter makes of byte counts, rates and durations, along with its
 * savings percentage and CSV quoting. Sizes, rates and durations sit in shared tables of input and
 * expected text, so the same rows run once under the ordinary locale and again while a CommaLocale
 * is alive. The rows cluster at rounding and unit edges, where a change in the formatter shows
 * first.
 */
#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "ZarnKit/Utilities/ZarnByteFormatter.hpp"

namespace {

// A decimal comma and grouped thousands, as in German or Turkish: numbers must not follow it.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Holds the whole process under a decimal comma for as long as the object lives. It sets both the
// C++ global locale and the C one, because streams read the first and the printf family reads the
// second.
class CommaLocale {
public:
    // std::locale::global returns the locale it replaces, so one expression both installs the new
    // one and saves the old. The new locale owns the facet and deletes it.
    CommaLocale() : previous_(std::locale::global(std::locale(std::locale::classic(), new CommaDecimal)))
    {
        // The C library's locale too, where the system has one with a decimal comma.
        for (const char* name : {"de_DE.UTF-8", "tr_TR.UTF-8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name))
                break;
    }
    ~CommaLocale()
    {
        // The C++ locale goes back first, since setting it can also change the C locale;
        // LC_NUMERIC is then put to "C" last, so that value stands.
        std::locale::global(previous_);
        std::setlocale(LC_NUMERIC, "C");
    }

private:
    std::locale previous_;
};

struct SizeCase {
    std::int64_t bytes;
    const char* text;
};

const SizeCase sizeCases[] = {
    {-5, "0 B"},
    {std::numeric_limits<std::int64_t>::min(), "0 B"},
    {0, "0 B"},
    {999, "999 B"},
    {1000, "1.0 KB"},
    {1049, "1.0 KB"},
    {999'999, "1000.0 KB"},
    {1'000'000, "1.0 MB"},
    {1'500'000, "1.5 MB"},
    {999'999'999, "1000.0 MB"},
    {1'000'000'000, "1.00 GB"},
    {123'456'789'012, "123.46 GB"},
    {1'000'000'000'000, "1.00 TB"},
    {std::numeric_limits<std::int64_t>::max(), "9223372.04 TB"},
};

struct RateCase {
    double bytesPerSecond;
    const char* text;
};

const RateCase rateCases[] = {
    {-1, "0 B/s"},
    {std::nan(""), "0 B/s"},
    {0.4, "0 B/s"},
    {0.5, "1 B/s"},
    {999.4, "999 B/s"},
    {999.5, "1000 B/s"},
    {1000, "1.0 KB/s"},
    {2'500'000, "2.5 MB/s"},
    {1e9, "1.00 GB/s"},
    {3.456e9, "3.46 GB/s"},
};

struct DurationCase {
    double seconds;
    const char* text;
};

// Seconds are rounded before they are split: 3599.5 becomes 3600 and so 1:00:00, never 59:60.
// Hours appear from 3600 on and are not padded.
const DurationCase durationCases[] = {
    {0, "00:00"},
    {-7, "00:00"},
    {0.5, "00:01"},
    {59.4, "00:59"},
    {59.5, "01:00"},
    {754, "12:34"},
    {3599.4, "59:59"},
    {3599.5, "1:00:00"},
    {3661, "1:01:01"},
    {360'000, "100:00:00"},
};

TEST(ZarnByteFormatter, FormatsByteCountsInDecimalUnits)
{
    for (const SizeCase& item : sizeCases)
        EXPECT_EQ(ZarnByteFormatter::format(item.bytes), item.text) << item.bytes;
}

TEST(ZarnByteFormatter, FormatsRates)
{
    for (const RateCase& item : rateCases)
        EXPECT_EQ(ZarnByteFormatter::formatRate(item.bytesPerSecond), item.text) << item.bytesPerSecond;
}

TEST(ZarnByteFormatter, FormatsDurations)
{
    for (const DurationCase& item : durationCases)
        EXPECT_EQ(ZarnByteFormatter::formatDuration(item.seconds), item.text) << item.seconds;
}

TEST(ZarnByteFormatter, DurationsOfAnyDoubleGiveAText)
{
    // Converting a NaN, an infinity or 1e300 to an integer is undefined in C++, so the formatter
    // has to deal with them before any cast. Apart from minus infinity, the exact text is left
    // open.
    for (double seconds : {std::nan(""), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300})
        EXPECT_FALSE(ZarnByteFormatter::formatDuration(seconds).empty()) << seconds;
    EXPECT_EQ(ZarnByteFormatter::formatDuration(-std::numeric_limits<double>::infinity()), "00:00");
}

TEST(ZarnByteFormatter, NumbersIgnoreTheUsersLocale)
{
    // Must be a named object: a temporary would restore the old locale before the loops run.
    CommaLocale locale;
    for (const SizeCase& item : sizeCases)
        EXPECT_EQ(ZarnByteFormatter::format(item.bytes), item.text) << item.bytes;
    for (const RateCase& item : rateCases)
        EXPECT_EQ(ZarnByteFormatter::formatRate(item.bytesPerSecond), item.text) << item.bytesPerSecond;
    for (const DurationCase& item : durationCases)
        EXPECT_EQ(ZarnByteFormatter::formatDuration(item.seconds), item.text) << item.seconds;
}

TEST(ZarnByteFormatter, SavingsPercent)
{
    struct Case {
        std::int64_t original, optimized;
        double percent;
    };
    // The saving is divided by the original: 200 to 50 saves 150, or 75 percent, and growth is
    // negative. An original of zero or less gives 0. In the last row the difference does not fit
    // 64 bits, so it must be taken in floating point: twice 2^63 over 2^63 is 200.
    const Case cases[] = {
        {200, 50, 75},
        {100, 150, -50},
        {100, 100, 0},
        {100, 0, 100},
        {0, 50, 0},
        {-10, 5, 0},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 200},
    };
    for (const Case& item : cases)
        EXPECT_DOUBLE_EQ(ZarnByteFormatter::savingsPercent(item.original, item.optimized), item.percent)
            << item.original << " " << item.optimized;
}

TEST(ZarnByteFormatter, CsvFieldsAreQuotedAndFormulasDefused)
{
    // Every field is quoted and inner quotes are doubled. An apostrophe goes inside the quotes
    // when the first character could start a spreadsheet formula; later characters do not count,
    // so 1-2 and a formula after a space keep their text.
    const std::pair<const char*, const char*> cases[] = {
        {"=1+2", "\"'=1+2\""},
        {"+1", "\"'+1\""},
        {"-1", "\"'-1\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"a\"b", "\"a\"\"b\""},
        {"=\"x\"", "\"'=\"\"x\"\"\""},
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"1-2", "\"1-2\""},
        {" =1", "\" =1\""},
        {"a,b\nc", "\"a,b\nc\""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(ZarnByteFormatter::csvSafeField(text), field) << text;
}

} // namespace
