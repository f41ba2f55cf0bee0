#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "Support/TestSupport.hpp"
#include "ZarnKit/Design/ZarnAIUnifiedSettingsCardModel.hpp"
#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"

using namespace ZarnCreditsUIFormatter;

// Small amounts are rounded to two decimals and lose trailing zeros: 99.996 becomes 100.00 and
// then "100", 7.126 becomes "7.13". The rows above a thousand show whole numbers only, where
// 12345.678 goes up to 12,346 and the exact tie 1234.5 gives 1.234. Negative amounts and NaN read
// as "0".
TEST(ZarnCreditsUIFormatter, formatsCreditsPerLanguage) {
    struct Case {
        double amount;
        ZarnLanguage language;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{2500, ZarnLanguage::en, "2,500"}, Case{2500, ZarnLanguage::tr, "2.500"},
                          Case{99.996, ZarnLanguage::en, "100"}, Case{12.5, ZarnLanguage::en, "12.5"},
                          Case{12.5, ZarnLanguage::tr, "12,5"}, Case{7.126, ZarnLanguage::en, "7.13"},
                          Case{3.001, ZarnLanguage::en, "3"}, Case{0.006, ZarnLanguage::en, "0.01"},
                          Case{-4, ZarnLanguage::en, "0"}, Case{nan, ZarnLanguage::en, "0"},
                          Case{1234.5, ZarnLanguage::tr, "1.234"}, Case{12345.678, ZarnLanguage::en, "12,346"}}) {
        EXPECT_EQ(formatCredits(c.amount, c.language), c.text) << c.amount << " " << c.language.code();
    }
}

// Units step by 1024: 524288000 / 1048576 is 500, written without decimals, while gigabytes keep
// one. Zero and negative sizes give an empty text, not "0".
TEST(ZarnCreditsUIFormatter, formatsBytesInBinaryUnits) {
    EXPECT_EQ(formatBytes(0), "");
    EXPECT_EQ(formatBytes(-5), "");
    EXPECT_EQ(formatBytes(1073741824), "1.0 GB");
    EXPECT_EQ(formatBytes(524288000), "500 MB");
}

// Blank text and zero are valid input that means no cap: true with no value. Refused text equals a
// default LimitInput. In " 1 000,5 " the spaces are dropped and the comma is read as the decimal
// point, giving 1000.5, but a comma together with a point, as in "1,000.5", is refused. So are
// "inf" and "nan", which the standard number parsers would take.
TEST(ZarnCreditsUIFormatter, readsTypedCaps) {
    struct Case {
        const char* text;
        LimitInput result;
    };
    for (const Case& c : {Case{"", {true, std::nullopt}}, Case{"   \n", {true, std::nullopt}},
                          Case{"0", {true, std::nullopt}}, Case{" 1 000,5 ", {true, 1000.5}},
                          Case{"+12", {true, 12.0}}, Case{"2e2", {true, 200.0}}, Case{"-5", {}}, Case{"abc", {}},
                          Case{"inf", {}}, Case{"nan", {}}, Case{"1,000.5", {}}, Case{"+-3", {}}, Case{"12abc", {}}}) {
        EXPECT_EQ(parseLimitInput(c.text), c.result) << c.text;
    }
}

// No cap, zero and infinity leave the field empty, which parseLimitInput reads back as no cap.
// Decimals are dropped when they round to nothing, so 250.004 gives "250"; otherwise two are
// written, as in "12.50".
TEST(ZarnCreditsUIFormatter, writesCapFieldTexts) {
    EXPECT_EQ(editableNumberText(std::nullopt), "");
    EXPECT_EQ(editableNumberText(0), "");
    EXPECT_EQ(editableNumberText(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(editableNumberText(250.004), "250");
    EXPECT_EQ(editableNumberText(12.5), "12.50");
    // Beyond the integer range the whole number is still written, not wrapped.
    EXPECT_EQ(editableNumberText(1e20), "100000000000000000000");
}

TEST(ZarnCreditsUIFormatter, writesApproximateDollars) {
    EXPECT_EQ(approximateDollarsText(18.25), "≈ $18.25");
    EXPECT_EQ(approximateDollarsText(0.005), "≈ $0.01");
    EXPECT_EQ(approximateDollarsText(-3), "≈ $0.00");
    EXPECT_EQ(approximateDollarsText(std::numeric_limits<double>::quiet_NaN()), "≈ $0.00");
}

// A Qt program takes the user's locale at start; the figures keep their point under a comma locale.
TEST(ZarnCreditsUIFormatter, figuresIgnoreTheProcessLocale) {
    const std::string german = sorvik::test::germanLocaleName();
    if (german.empty()) GTEST_SKIP() << "no German locale and localedef could not make one";
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, german.c_str()), nullptr);
    ZarnUnifiedModelRowItem row;
    row.localSizeBytes = 2791728742; // 2.6 GiB
    // The texts are gathered first and compared only after the locale is restored. A failing
    // ASSERT returns at once and would leave the comma locale in force for later tests.
    const std::string texts[] = {formatBytes(1610612736), editableNumberText(12.5), approximateDollarsText(18.25),
                                 formatCredits(12.5, ZarnLanguage::en),
                                 ZarnAIUnifiedSettingsCardModel::memoryChip(row)->text};
    char decimal[16];
    // A control sample: plain snprintf follows the process locale, so "0,5" proves the comma was
    // active while the texts were made. Without it the comparisons below could pass without
    // testing anything.
    std::snprintf(decimal, sizeof decimal, "%.1f", 0.5);
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_STREQ(decimal, "0,5") << "the German locale is not in force";
    EXPECT_EQ(texts[0], "1.5 GB");
    EXPECT_EQ(texts[1], "12.50");
    EXPECT_EQ(texts[2], "≈ $18.25");
    EXPECT_EQ(texts[3], "12.5");
    EXPECT_EQ(texts[4], "2.6 GB");
}

// Converting a double that does not fit an int is undefined in C++, so the value is held within
// -999 to 999 first: 12.5 would be 1250 and gives 999. NaN also ends at 999. Halves round away
// from zero, so 0.005, half a percent, gives 1.
TEST(ZarnCreditsUIFormatter, percentagesAreHeldBeforeConversion) {
    EXPECT_EQ(capPercent(0.3), 30);
    EXPECT_EQ(capPercent(0.005), 1);
    EXPECT_EQ(capPercent(12.5), 999);
    EXPECT_EQ(capPercent(std::numeric_limits<double>::quiet_NaN()), 999);
    EXPECT_EQ(capPercent(-1e300), -999);
    EXPECT_EQ(capPercent(std::numeric_limits<double>::infinity()), 999);
}
