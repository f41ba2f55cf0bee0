#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"

using namespace ZarnCreditsUIFormatter;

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

TEST(ZarnCreditsUIFormatter, formatsBytesInBinaryUnits) {
    EXPECT_EQ(formatBytes(0), "");
    EXPECT_EQ(formatBytes(-5), "");
    EXPECT_EQ(formatBytes(1073741824), "1.0 GB");
    EXPECT_EQ(formatBytes(524288000), "500 MB");
}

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

TEST(ZarnCreditsUIFormatter, writesCapFieldTexts) {
    EXPECT_EQ(editableNumberText(std::nullopt), "");
    EXPECT_EQ(editableNumberText(0), "");
    EXPECT_EQ(editableNumberText(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(editableNumberText(250.004), "250");
    EXPECT_EQ(editableNumberText(12.5), "12.50");
    // Beyond the integer range the whole number is still written, not wrapped.
    EXPECT_EQ(editableNumberText(1e20), "100000000000000000000");
}

TEST(ZarnCreditsUIFormatter, percentagesAreHeldBeforeConversion) {
    EXPECT_EQ(capPercent(0.3), 30);
    EXPECT_EQ(capPercent(0.005), 1);
    EXPECT_EQ(capPercent(12.5), 999);
    EXPECT_EQ(capPercent(std::numeric_limits<double>::quiet_NaN()), 999);
    EXPECT_EQ(capPercent(-1e300), -999);
    EXPECT_EQ(capPercent(std::numeric_limits<double>::infinity()), 999);
}
