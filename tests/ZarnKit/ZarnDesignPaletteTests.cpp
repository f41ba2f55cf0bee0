/*
 * Pins the design constants by comparing the palettes, atmospheres, motions, glass tokens and
 * colours with values written out a second time here. The palettes table is the reference for the
 * palette loop, and bytes() turns its packed hex numbers into ZarnColor values without going
 * through ZarnColor::fromHex. Equality on doubles is exact throughout, so a changed last digit or
 * another way of rounding fails. The remaining tests cover parsing from raw strings and JSON,
 * where a near miss such as wrong case must be refused and not matched loosely.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/Design/ZarnBackgroundAtmosphere.hpp"
#include "ZarnKit/Design/ZarnBackgroundMotion.hpp"
#include "ZarnKit/Design/ZarnColor.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"

namespace {

// One row of reference data for a palette. Rows are matched to ZarnProductPalette::allCases() by
// position, so their order is part of what is tested.
struct PaletteExpectation {
    const char* rawValue;
    std::uint32_t accent;
    // Packed hex for the top left, middle and bottom right stops, in that order.
    std::array<std::uint32_t, 3> ground;
    // Three stops of red, green and blue laid end to end: stop s starts at index s * 3, so the
    // blue of the last stop is entry 8.
    std::array<double, 9> rgb;
    ZarnAtmospherePalette atmosphere;
    const char* defaultAtmosphere;
};

// Adding or reordering a palette means changing this table in the same way. The decimals are the
// hex stops rounded to three places: 0x46 is 70, and 70 / 255 = 0.2745 is stored as 0.275.
const PaletteExpectation palettes[] = {
    {"deepViolet", 0xA98BFF, {0x462A7D, 0x311F59, 0x1D133B}, {0.275, 0.165, 0.49, 0.192, 0.122, 0.349, 0.114, 0.075, 0.231},
     {0x0B061C, 0x160D33, 0x6E1FA0, 0x531D94, 0x933CC4}, "sidebarBloom"},
    {"deepCrimson", 0xFF6B9D, {0x7A2248, 0x4A1634, 0x240D1D}, {0.478, 0.133, 0.282, 0.29, 0.086, 0.204, 0.141, 0.051, 0.114},
     {0x14050D, 0x240A19, 0x961A52, 0x7A164B, 0xC4336E}, "sidebarBloom"},
    {"deepAmber", 0xFFA95C, {0x783C1E, 0x4A2515, 0x24130C}, {0.471, 0.235, 0.118, 0.29, 0.145, 0.082, 0.141, 0.075, 0.047},
     {0x140A06, 0x24120B, 0x994216, 0x7D3212, 0xC76428}, "horizonDrift"},
    {"deepEmerald", 0x47E6C1, {0x156256, 0x103F3D, 0x0B2124}, {0.082, 0.384, 0.337, 0.063, 0.247, 0.239, 0.043, 0.129, 0.141},
     {0x041213, 0x072021, 0x11856F, 0x0D6F6A, 0x1FA68B}, "auroraCanopy"},
    {"deepCobalt", 0x5CC4FF, {0x1D4E89, 0x16335E, 0x0D1C38}, {0.114, 0.306, 0.537, 0.086, 0.2, 0.369, 0.051, 0.11, 0.22},
     {0x040C1C, 0x0A1836, 0x1A5FC9, 0x154FA8, 0x3686E8}, "cornerSanctuary"},
    {"deepIndigo", 0x7CA4FF, {0x24347A, 0x182356, 0x0D1433}, {0.141, 0.204, 0.478, 0.094, 0.137, 0.337, 0.051, 0.078, 0.2},
     {0x06081E, 0x0E133B, 0x3442C2, 0x2C34A6, 0x596AE3}, "stageSpotlight"},
    {"deepAbyss", 0x66D9EF, {0x1F4A5C, 0x153445, 0x0C1F2B}, {0.122, 0.29, 0.361, 0.082, 0.204, 0.271, 0.047, 0.122, 0.169},
     {0x040E15, 0x091D2B, 0x166A87, 0x125475, 0x2E8FAD}, "horizonDrift"},
    {"deepCoral", 0xF472D0, {0x6E1F63, 0x471645, 0x240B26}, {0.431, 0.122, 0.388, 0.278, 0.086, 0.271, 0.141, 0.043, 0.149},
     {0x130614, 0x220B26, 0x941E7A, 0x7D1B6E, 0xC742A4}, "stageSpotlight"},
    {"deepCyan", 0x38E8FF, {0x0D5668, 0x0B3A4A, 0x07202B}, {0.051, 0.337, 0.408, 0.043, 0.227, 0.29, 0.027, 0.125, 0.169},
     {0x030F17, 0x071F2E, 0x0D7D99, 0x0B6882, 0x26A8C4}, "auroraCanopy"},
};

// The colour a byte triple stands for, written out channel by channel as exact quotients.
ZarnColor bytes(std::uint32_t hex) {
    // For 0x462A7D the shifts and masks give 70, 42 and 125. Bits above the low 24 are masked
    // away, and opacity is fixed at 1.
    return {double((hex >> 16) & 0xFF) / 255.0, double((hex >> 8) & 0xFF) / 255.0, double(hex & 0xFF) / 255.0, 1.0};
}

} // namespace

TEST(ZarnProductPalette, EveryPaletteHasItsColoursAndDefaultAtmosphere) {
    const auto& cases = ZarnProductPalette::allCases();
    // Fatal on purpose: with more cases than rows the loop below would read past the end of the
    // table.
    ASSERT_EQ(cases.size(), std::size(palettes));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& expected = palettes[index];
        const ZarnProductPalette palette = cases[index];
        // Adds the palette's name to a failure inside the loop, which otherwise shows bare
        // numbers.
        SCOPED_TRACE(expected.rawValue);
        EXPECT_EQ(palette.rawValue(), expected.rawValue);
        EXPECT_EQ(palette.accentColor(), bytes(expected.accent));
        const auto stops = palette.groundStops();
        EXPECT_EQ(stops.topLeft, bytes(expected.ground[0]));
        EXPECT_EQ(stops.middle, bytes(expected.ground[1]));
        EXPECT_EQ(stops.bottomRight, bytes(expected.ground[2]));
        const auto rgb = palette.rgbStops();
        for (std::size_t stop = 0; stop < 3; ++stop) {
            EXPECT_EQ(rgb[stop].r, expected.rgb[stop * 3]);
            EXPECT_EQ(rgb[stop].g, expected.rgb[stop * 3 + 1]);
            EXPECT_EQ(rgb[stop].b, expected.rgb[stop * 3 + 2]);
        }
        EXPECT_EQ(palette.atmospherePalette(), expected.atmosphere);
        EXPECT_EQ(palette.defaultAtmosphere().rawValue(), expected.defaultAtmosphere);
        // A palette's default has to be a concrete atmosphere, since automatic would leave the
        // choice open again.
        EXPECT_NE(palette.defaultAtmosphere(), ZarnBackgroundAtmosphere::automatic);
    }
}

TEST(ZarnProductPalette, GroundStopsAreExactQuotientsWhileRgbStopsAreTheStoredDecimals) {
    const ZarnProductPalette violet = ZarnProductPalette::deepViolet;
    // The same stop is checked as a quotient and as its decimal literal, both of which denote one
    // double. The stored decimal 0.275 is a different number, so groundStops() and rgbStops()
    // can't be derived from one another without breaking a test.
    EXPECT_EQ(violet.groundStops().topLeft.red, 70.0 / 255.0);
    EXPECT_EQ(violet.groundStops().topLeft.red, 0.27450980392156865);
    EXPECT_EQ(violet.rgbStops()[0].r, 0.275);
    EXPECT_EQ(ZarnProductPalette::allCases().size(), 9u);
    EXPECT_EQ(ZarnProductPalette::allCases().front(), ZarnProductPalette::deepViolet);
}

TEST(ZarnProductPalette, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(ZarnProductPalette::fromRawValue("deepCyan"), ZarnProductPalette::deepCyan);
    // A capital first letter, an empty string and a trailing space are refused, so lookup neither
    // folds case nor trims.
    EXPECT_EQ(ZarnProductPalette::fromRawValue("DeepViolet"), std::nullopt);
    EXPECT_EQ(ZarnProductPalette::fromRawValue(""), std::nullopt);
    EXPECT_EQ(ZarnProductPalette::fromRawValue("deepViolet "), std::nullopt);
}

TEST(ZarnProductPalette, CodesAsItsRawString) {
    EXPECT_EQ(nlohmann::json(ZarnProductPalette::deepCoral).dump(), "\"deepCoral\"");
    EXPECT_EQ(nlohmann::json("deepAmber").get<ZarnProductPalette>(), ZarnProductPalette::deepAmber);
    // The last two texts are valid JSON of the wrong type. They must end in ZarnJSONError as well,
    // just like a string that names no palette.
    for (const char* text : {"\"deepcoral\"", "\"\"", "3", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(nlohmann::json::parse(text).get<ZarnProductPalette>(), ZarnJSONError);
    }
}

TEST(ZarnAtmospherePalette, ColourAccessorsIgnoreTheTopByte) {
    const ZarnAtmospherePalette plain{0x0B061C, 0x160D33, 0x6E1FA0, 0x531D94, 0x933CC4};
    const ZarnAtmospherePalette topBytes{0xFF0B061C, 0x01160D33, 0x806E1FA0, 0x7F531D94, 0xAA933CC4};
    // Equality compares the stored numbers, top byte included, while the accessors drop that byte.
    // Two palettes can therefore be unequal and still yield identical colours.
    EXPECT_NE(plain, topBytes);
    EXPECT_EQ(plain.abyss(), topBytes.abyss());
    EXPECT_EQ(plain.shadow(), topBytes.shadow());
    EXPECT_EQ(plain.primaryBloom(), topBytes.primaryBloom());
    EXPECT_EQ(plain.secondaryBloom(), topBytes.secondaryBloom());
    EXPECT_EQ(plain.ambientLift(), topBytes.ambientLift());
    EXPECT_EQ(plain.abyss(), bytes(0x0B061C));
}

TEST(ZarnColor, HexConstructorDividesEachByteBy255AndKeepsTheOpacity) {
    EXPECT_EQ(ZarnColor::fromHex(0x462A7D, 0.5), (ZarnColor{70.0 / 255, 42.0 / 255, 125.0 / 255, 0.5}));
    // Without a second argument the opacity is 1. A leading FF is ignored and not read as alpha.
    EXPECT_EQ(ZarnColor::fromHex(0xFF462A7D), ZarnColor::fromHex(0x462A7D));
    EXPECT_EQ(ZarnColor::fromHex(0xFFFFFF), (ZarnColor{1, 1, 1, 1}));
    EXPECT_EQ(ZarnColor::fromHex(0), (ZarnColor{0, 0, 0, 1}));
}

TEST(ZarnGlassTokens, ThirteenTokensWithTheirValues) {
    // White with varying opacity makes up the first eight tokens; the five built with bytes() are
    // opaque.
    const struct {
        ZarnColor token;
        ZarnColor expected;
    } tokens[] = {
        {ZarnGlassTokens::surface1, {1, 1, 1, 0.06}},     {ZarnGlassTokens::surface2, {1, 1, 1, 0.10}},
        {ZarnGlassTokens::surface3, {1, 1, 1, 0.16}},     {ZarnGlassTokens::borderSubtle, {1, 1, 1, 0.14}},
        {ZarnGlassTokens::borderStrong, {1, 1, 1, 0.28}}, {ZarnGlassTokens::textPrimary, {1, 1, 1, 0.96}},
        {ZarnGlassTokens::textSecondary, {1, 1, 1, 0.72}}, {ZarnGlassTokens::textMuted, {1, 1, 1, 0.50}},
        {ZarnGlassTokens::success, bytes(0x3EE6A8)},       {ZarnGlassTokens::warning, bytes(0xFFB84D)},
        {ZarnGlassTokens::danger, bytes(0xFF647C)},        {ZarnGlassTokens::accentViolet, bytes(0xA98BFF)},
        {ZarnGlassTokens::accentCyan, bytes(0x38E8FF)},
    };
    for (const auto& [token, expected] : tokens) EXPECT_EQ(token, expected);
    // These two tokens repeat the accents of deepViolet and deepCyan, so a change to either side
    // has to be made on both.
    EXPECT_EQ(ZarnGlassTokens::accentViolet, ZarnProductPalette(ZarnProductPalette::deepViolet).accentColor());
    EXPECT_EQ(ZarnGlassTokens::accentCyan, ZarnProductPalette(ZarnProductPalette::deepCyan).accentColor());
}

TEST(ZarnBackgroundAtmosphere, CasesRawValuesAndCoding) {
    std::string names;
    // Joining the names checks spelling, order and number in one comparison; the trailing space
    // comes from the loop.
    for (auto atmosphere : ZarnBackgroundAtmosphere::allCases()) names += std::string(atmosphere.rawValue()) + " ";
    EXPECT_EQ(names, "automatic sidebarBloom auroraCanopy horizonDrift cornerSanctuary stageSpotlight ");
    // Five is the six cases above without automatic, which is why the first concrete one is
    // sidebarBloom.
    ASSERT_EQ(ZarnBackgroundAtmosphere::concreteCases().size(), 5u);
    EXPECT_EQ(ZarnBackgroundAtmosphere::concreteCases().front(), ZarnBackgroundAtmosphere::sidebarBloom);
    EXPECT_EQ(ZarnBackgroundAtmosphere::fromRawValue("HorizonDrift"), std::nullopt);
    EXPECT_EQ(nlohmann::json(ZarnBackgroundAtmosphere::stageSpotlight).dump(), "\"stageSpotlight\"");
    EXPECT_THROW(nlohmann::json("spotlight").get<ZarnBackgroundAtmosphere>(), ZarnJSONError);

    // The identifier carries an underscore because static is a C++ keyword; the raw value and the
    // JSON text do not.
    EXPECT_EQ(ZarnBackgroundMotion(ZarnBackgroundMotion::static_).rawValue(), "static");
    EXPECT_EQ(nlohmann::json("static").get<ZarnBackgroundMotion>(), ZarnBackgroundMotion::static_);
    EXPECT_EQ(nlohmann::json(ZarnBackgroundMotion::oceanDrift).dump(), "\"oceanDrift\"");
    EXPECT_THROW(nlohmann::json("Static").get<ZarnBackgroundMotion>(), ZarnJSONError);
}
