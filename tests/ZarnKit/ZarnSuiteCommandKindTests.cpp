/*
 * Pins the command catalogue of ZarnSuiteCommandKind from three sides. A sample of kinds is
 * checked against fixed places in allCases(), a walk over the whole list checks grouping, naming
 * and style totals, and a last test covers text and JSON decoding. Place, raw text, target app and
 * style are tied together here, so adding, moving or renaming a kind means changing these figures
 * too.
 */
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteCommandKind.hpp"

using Style = ZarnSuiteCommandExecutionStyle;
using nlohmann::json;

TEST(ZarnSuiteCommandKind, KeepsTheNamedKindsWithTheirPlacesAndStyles) {
    // The first column is the index in allCases(), so a kind inserted before a sampled one shifts
    // its place and fails the row.
    const std::tuple<std::size_t, ZarnSuiteCommandKind, const char*, ZarnSuiteApp, Style> rows[] = {
        {0, ZarnSuiteCommandKind::memrookSmartOffload, "memrookSmartOffload", ZarnSuiteApp::memrook, Style::headlessFeature},
        {2, ZarnSuiteCommandKind::memrookThawAll, "memrookThawAll", ZarnSuiteApp::memrook, Style::headlessFeature},
        {4, ZarnSuiteCommandKind::memrookOpenDiskLab, "memrookOpenDiskLab", ZarnSuiteApp::memrook, Style::openUI},
        {7, ZarnSuiteCommandKind::haltwickAllFrozen, "haltwickAllFrozen", ZarnSuiteApp::haltwick, Style::headlessFeature},
        {8, ZarnSuiteCommandKind::haltwickOpenCrosshair, "haltwickOpenCrosshair", ZarnSuiteApp::haltwick, Style::overlayOrMiniUI},
        {9, ZarnSuiteCommandKind::haltwickToggleQuickHUD, "haltwickToggleQuickHUD", ZarnSuiteApp::haltwick, Style::overlayOrMiniUI},
        {12, ZarnSuiteCommandKind::haltwickOpenAnalytics24h, "haltwickOpenAnalytics24h", ZarnSuiteApp::haltwick, Style::openUI},
        {15, ZarnSuiteCommandKind::kelvaneToggleHUD, "kelvaneToggleHUD", ZarnSuiteApp::kelvane, Style::overlayOrMiniUI},
        {17, ZarnSuiteCommandKind::kelvaneOpenThermalsPower, "kelvaneOpenThermalsPower", ZarnSuiteApp::kelvane, Style::openUI},
        {33, ZarnSuiteCommandKind::sorvikOpenAudioFile, "sorvikOpenAudioFile", ZarnSuiteApp::sorvik, Style::openUI},
    };
    // Asserted rather than expected, because the loop indexes the list up to 33 and must not run
    // on a shorter one.
    ASSERT_EQ(ZarnSuiteCommandKind::allCases().size(), 157u);
    for (const auto& [position, kind, raw, app, style] : rows) {
        EXPECT_EQ(ZarnSuiteCommandKind::allCases()[position], kind) << raw;
        EXPECT_EQ(kind.rawValue(), raw);
        EXPECT_EQ(kind.targetApp(), app) << raw;
        EXPECT_EQ(kind.executionStyle(), style) << raw;
        EXPECT_EQ(kind.isHeadlessFeature(), style == Style::headlessFeature) << raw;
    }
}

// The three style totals, 85 + 16 + 56, add up to the 157 kinds, so a kind that changes style
// upsets two of them.
TEST(ZarnSuiteCommandKind, GroupsKindsByTargetWithTheFixedStyleCounts) {
    std::map<Style, int> counts;
    std::map<ZarnSuiteApp::Case, int> groupsSeen;
    std::optional<ZarnSuiteApp> previous;
    for (const auto kind : ZarnSuiteCommandKind::allCases()) {
        ++counts[kind.executionStyle()];
        EXPECT_EQ(kind.isHeadlessFeature(), kind.executionStyle() == Style::headlessFeature);
        EXPECT_TRUE(kind.rawValue().starts_with(kind.targetApp().lowercasedName())) << kind.rawValue();
        EXPECT_EQ(ZarnSuiteCommandKind::fromRawValue(kind.rawValue()), kind);
        // Counts where a run of one app begins. The empty optional differs from every app, so the
        // first kind opens a run, and an app that came back after another would reach 2.
        if (previous != kind.targetApp()) ++groupsSeen[kind.targetApp().value()];
        previous = kind.targetApp();
    }
    EXPECT_EQ(counts[Style::headlessFeature], 85);
    EXPECT_EQ(counts[Style::overlayOrMiniUI], 16);
    EXPECT_EQ(counts[Style::openUI], 56);
    for (const auto& [app, groups] : groupsSeen) EXPECT_EQ(groups, 1) << "the groups interleave";
}

TEST(ZarnSuiteCommandKind, DecodesOnlyExactRawValues) {
    // Near misses in case, surrounding white space and emptiness: the text is neither trimmed nor
    // case-folded before the lookup.
    for (const char* text : {"SorvikOpenAudioFile", " sorvikOpenAudioFile", "sorvikOpenAudioFile\n", "sorvikopenaudiofile", ""})
        EXPECT_EQ(ZarnSuiteCommandKind::fromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(json("memrookThawAll").get<ZarnSuiteCommandKind>(), ZarnSuiteCommandKind::memrookThawAll);
    EXPECT_EQ(json(ZarnSuiteCommandKind::memrookThawAll).dump(), "\"memrookThawAll\"");
    EXPECT_THROW(json("MemrookThawAll").get<ZarnSuiteCommandKind>(), ZarnJSONError);
    // A number is refused although 2 is the place of memrookThawAll in allCases(): JSON carries
    // the raw text, not the position.
    EXPECT_THROW(json(2).get<ZarnSuiteCommandKind>(), ZarnJSONError);

    EXPECT_EQ(zarnSuiteCommandExecutionStyleFromRawValue("overlayOrMiniUI"), Style::overlayOrMiniUI);
    EXPECT_EQ(rawValue(Style::openUI), "openUI");
    EXPECT_EQ(zarnSuiteCommandExecutionStyleFromRawValue("OpenUI"), std::nullopt);
}
