/*
 * Serves each product palette's colours and default backdrop from one constant table. The
 * accessors convert the palette to a row by its enum value and build colours from that row on
 * request. JSON and raw-value parsing go the other way, from a string through allCases to a
 * palette. The table, the enum and allCases therefore have to change together.
 */
#include "ZarnKit/Design/ZarnProductPalette.hpp"

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/System/ZarnRawValueLookup.hpp"

namespace {

// Everything that sets one palette apart.
struct PaletteRow {
    std::string_view rawValue;
    std::uint32_t accent;
    // Three stops as 0xRRGGBB, lightest first.
    std::array<std::uint32_t, 3> ground;
    // The ground stops again as fractions of 255, rounded to three decimals: 0x46 is 70, and 70 /
    // 255 gives 0.275. A changed stop has to be edited in both forms.
    std::array<ZarnProductPalette::RGB, 3> rgb;
    ZarnAtmospherePalette atmosphere;
    ZarnBackgroundAtmosphere defaultAtmosphere;
};

using A = ZarnBackgroundAtmosphere;

// In declaration order of the cases.
constexpr std::array<PaletteRow, 9> rows{{
    {"deepViolet", 0xA98BFF, {0x462A7D, 0x311F59, 0x1D133B},
     {{{0.275, 0.165, 0.49}, {0.192, 0.122, 0.349}, {0.114, 0.075, 0.231}}},
     {0x0B061C, 0x160D33, 0x6E1FA0, 0x531D94, 0x933CC4}, A::sidebarBloom},
    {"deepCrimson", 0xFF6B9D, {0x7A2248, 0x4A1634, 0x240D1D},
     {{{0.478, 0.133, 0.282}, {0.29, 0.086, 0.204}, {0.141, 0.051, 0.114}}},
     {0x14050D, 0x240A19, 0x961A52, 0x7A164B, 0xC4336E}, A::sidebarBloom},
    {"deepAmber", 0xFFA95C, {0x783C1E, 0x4A2515, 0x24130C},
     {{{0.471, 0.235, 0.118}, {0.29, 0.145, 0.082}, {0.141, 0.075, 0.047}}},
     {0x140A06, 0x24120B, 0x994216, 0x7D3212, 0xC76428}, A::horizonDrift},
    {"deepEmerald", 0x47E6C1, {0x156256, 0x103F3D, 0x0B2124},
     {{{0.082, 0.384, 0.337}, {0.063, 0.247, 0.239}, {0.043, 0.129, 0.141}}},
     {0x041213, 0x072021, 0x11856F, 0x0D6F6A, 0x1FA68B}, A::auroraCanopy},
    {"deepCobalt", 0x5CC4FF, {0x1D4E89, 0x16335E, 0x0D1C38},
     {{{0.114, 0.306, 0.537}, {0.086, 0.2, 0.369}, {0.051, 0.11, 0.22}}},
     {0x040C1C, 0x0A1836, 0x1A5FC9, 0x154FA8, 0x3686E8}, A::cornerSanctuary},
    {"deepIndigo", 0x7CA4FF, {0x24347A, 0x182356, 0x0D1433},
     {{{0.141, 0.204, 0.478}, {0.094, 0.137, 0.337}, {0.051, 0.078, 0.2}}},
     {0x06081E, 0x0E133B, 0x3442C2, 0x2C34A6, 0x596AE3}, A::stageSpotlight},
    {"deepAbyss", 0x66D9EF, {0x1F4A5C, 0x153445, 0x0C1F2B},
     {{{0.122, 0.29, 0.361}, {0.082, 0.204, 0.271}, {0.047, 0.122, 0.169}}},
     {0x040E15, 0x091D2B, 0x166A87, 0x125475, 0x2E8FAD}, A::horizonDrift},
    {"deepCoral", 0xF472D0, {0x6E1F63, 0x471645, 0x240B26},
     {{{0.431, 0.122, 0.388}, {0.278, 0.086, 0.271}, {0.141, 0.043, 0.149}}},
     {0x130614, 0x220B26, 0x941E7A, 0x7D1B6E, 0xC742A4}, A::stageSpotlight},
    {"deepCyan", 0x38E8FF, {0x0D5668, 0x0B3A4A, 0x07202B},
     {{{0.051, 0.337, 0.408}, {0.043, 0.227, 0.29}, {0.027, 0.125, 0.169}}},
     {0x030F17, 0x071F2E, 0x0D7D99, 0x0B6882, 0x26A8C4}, A::auroraCanopy},
}};

// The enum value is the row index, with no bounds check or name comparison. Value 2 reads the
// third row, so reordering rows or cases alone would silently swap colours.
const PaletteRow& rowOf(ZarnProductPalette palette) noexcept {
    return rows[static_cast<std::size_t>(palette.value())];
}

} // namespace

std::string_view ZarnProductPalette::rawValue() const noexcept { return rowOf(*this).rawValue; }

// Gives nullopt when no listed case matches, which from_json turns into an error.
std::optional<ZarnProductPalette> ZarnProductPalette::fromRawValue(std::string_view rawValue) noexcept {
    return zarnCaseWithRawValue(allCases(), rawValue);
}

// The array is static, so the returned reference stays valid for the whole run. Its size is part
// of the type: a tenth palette means changing the count here, in the header and in the row table.
const std::array<ZarnProductPalette, 9>& ZarnProductPalette::allCases() noexcept {
    static constexpr std::array<ZarnProductPalette, 9> cases = {deepViolet, deepCrimson, deepAmber,
                                                                deepEmerald, deepCobalt, deepIndigo,
                                                                deepAbyss, deepCoral, deepCyan};
    return cases;
}

ZarnColor ZarnProductPalette::accentColor() const noexcept { return ZarnColor::fromHex(rowOf(*this).accent); }

ZarnProductPalette::GroundStops ZarnProductPalette::groundStops() const noexcept {
    const auto& ground = rowOf(*this).ground;
    return {ZarnColor::fromHex(ground[0]), ZarnColor::fromHex(ground[1]), ZarnColor::fromHex(ground[2])};
}

// Returned as a copy, so callers cannot alter the table.
std::array<ZarnProductPalette::RGB, 3> ZarnProductPalette::rgbStops() const noexcept { return rowOf(*this).rgb; }

ZarnAtmospherePalette ZarnProductPalette::atmospherePalette() const noexcept { return rowOf(*this).atmosphere; }

ZarnBackgroundAtmosphere ZarnProductPalette::defaultAtmosphere() const noexcept {
    return rowOf(*this).defaultAtmosphere;
}

// Writes the same string that from_json looks up, so renaming a raw value makes JSON saved under
// the old name fail to load.
void nlohmann::adl_serializer<ZarnProductPalette>::to_json(nlohmann::json& value, ZarnProductPalette palette) { value = std::string(palette.rawValue()); }

ZarnProductPalette nlohmann::adl_serializer<ZarnProductPalette>::from_json(const nlohmann::json& value) {
    // get_ptr yields null for a value that is not a string, so numbers, null and objects reach the
    // same error as an unknown name instead of raising nlohmann's own.
    const auto* text = value.get_ptr<const std::string*>();
    const auto parsed = text ? ZarnProductPalette::fromRawValue(*text) : std::nullopt;
    if (!parsed) throw ZarnJSONError("Invalid product palette: " + ZarnJSON::excerpt(value.dump()));
    return *parsed;
}
