/*
 * Pins down the short value texts of the inspector and the limits at which a band gain is
 * highlighted or a loudness target counts as active.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SorvikApp/Views/Parts/InspectorFormats.hpp"

namespace {

TEST(InspectorFormats, ValueTextsCutTowardZeroAndKeepTheirUnits) {
    struct Case {
        std::string actual, expected;
    };
    // Rounding differs by format. Whole decibels, hertz and percent are cut toward zero, so -41.7
    // gives -41 and -0.4 gives 0 without a sign. Band gain rounds, so 11.5 gives +12. One-decimal
    // texts round too: 2.45 is stored slightly above its value and gives 2.5, while -0.25 is an
    // exact tie and gives -0.2.
    const std::vector<Case> cases{
        {InspectorFormats::bandGain(0), "+0"},
        {InspectorFormats::bandGain(0.2), "+0"},
        {InspectorFormats::bandGain(-6), "-6"},
        {InspectorFormats::bandGain(11.5), "+12"},
        {InspectorFormats::highPass(80.9), "80 Hz"},
        {InspectorFormats::highPass(200), "200 Hz"},
        {InspectorFormats::decibels(-41.7), "-41 dB"},
        {InspectorFormats::decibels(-42.7), "-42 dB"},
        {InspectorFormats::decibels(-18.9), "-18 dB"},
        {InspectorFormats::decibels(-0.4), "0 dB"},
        {InspectorFormats::percent(0.355), "35%"},
        {InspectorFormats::percent(1), "100%"},
        {InspectorFormats::compressor(-18, 3), "-18 dB \u00B7 3.0:1"},
        {InspectorFormats::compressor(-20.6, 2.45), "-20 dB \u00B7 2.5:1"},
        {InspectorFormats::limiterCeiling(-1), "-1.0 dBTP"},
        {InspectorFormats::limiterCeiling(-0.25), "-0.2 dBTP"},
        {InspectorFormats::target(-16), "-16"},
        {InspectorFormats::target(-15), "-15"},
        {InspectorFormats::silenceCount(0), "0"},
        {InspectorFormats::silenceCount(12), "12"},
        {InspectorFormats::seconds(3.25), "3.25s"},
        {InspectorFormats::seconds(0), "0.00s"},
        {InspectorFormats::seconds(0.3), "0.30s"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(InspectorFormats, HighlightsAndActiveTargetsHaveSharpEdges) {
    EXPECT_FALSE(InspectorFormats::isBandGainHighlighted(0.2));
    EXPECT_FALSE(InspectorFormats::isBandGainHighlighted(-0.2));
    // The gain must exceed 0.2 in size, so exactly 0.2 stays plain.
    EXPECT_TRUE(InspectorFormats::isBandGainHighlighted(0.21));
    EXPECT_TRUE(InspectorFormats::isBandGainHighlighted(-6));
    // As doubles, -16.2 and -16 differ by slightly less than 0.2, so this counts as active while a
    // gap of 0.25 does not.
    EXPECT_TRUE(InspectorFormats::isTargetActive(-16.2, -16));
    EXPECT_FALSE(InspectorFormats::isTargetActive(-16.25, -16));
    EXPECT_FALSE(InspectorFormats::isTargetActive(-15, -14));
    EXPECT_FALSE(InspectorFormats::isTargetActive(-15, -16));
}

} // namespace
