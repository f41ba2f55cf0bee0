/*
 * Checks that number formatting keeps the C style whatever locale the process uses. Plain snprintf
 * serves as the yardstick: it gives the expected text in the C locale, and under a German locale
 * its decimal comma proves that the switch took effect.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "Support/TestSupport.hpp"

namespace {

std::string cPrintf(double value, int decimals) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace

TEST(ZarnNumberFormat, FixedMatchesPrintfInTheCLocale) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Includes ties such as 0.5, 1.5 and 2.5, where rounding to no decimals shows the tie rule, as
    // well as negative zero, the smallest subnormal and the non-finite values.
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.005, 1.0 / 3.0, -16.04999, 48000.0, 1e20,
                             123456.789, 5e-324, infinity, -infinity, std::nan("")};
    for (double value : values)
        for (int decimals : {0, 1, 2, 3, 6})
            EXPECT_EQ(ZarnNumberFormat::fixed(value, decimals), cPrintf(value, decimals))
                << value << " with " << decimals;
}

TEST(ZarnNumberFormat, StaysCStyleUnderAGermanLocale) {
    const std::string german = sorvik::test::germanLocaleName();
    if (german.empty()) GTEST_SKIP() << "no German locale and localedef could not make one";

    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    const std::locale previousCpp = std::locale::global(std::locale(german));
    ASSERT_NE(std::setlocale(LC_ALL, german.c_str()), nullptr);

    EXPECT_EQ(cPrintf(-16.25, 2), "-16,25") << "the German locale is not in effect";
    EXPECT_EQ(ZarnNumberFormat::fixed(-16.25, 2), "-16.25");
    EXPECT_EQ(ZarnNumberFormat::fixed(1234567.5, 1), "1234567.5");
    // The double nearest to 0.95 lies slightly below it, so one decimal gives -0.9 and not -1.0.
    EXPECT_EQ(ZarnNumberFormat::cFormat("%+.1f dB, %d Hz, %s", -0.95, 48000, "ok"), "-0.9 dB, 48000 Hz, ok");
    EXPECT_EQ(cPrintf(0.5, 1), "0,5") << "cFormat must leave the thread's locale as it was";

    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previousCpp);
}

TEST(ZarnNumberFormat, CFormatWritesLongTexts) {
    // The result is 5006 characters long, so formatting into a small fixed buffer would cut it
    // off.
    const std::string longWord(5000, 'x');
    EXPECT_EQ(ZarnNumberFormat::cFormat("%s|%.3f", longWord.c_str(), 2.0), longWord + "|2.000");
    EXPECT_EQ(ZarnNumberFormat::cFormat("%s", ""), "");
}
