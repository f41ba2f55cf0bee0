/*
 * Turns track colours into their names and RGB values through one private table, finds a colour
 * from its name, and picks one for any index by wrapping round the palette.
 */
#include "SorvikCore/Models/SorvikTrackColor.hpp"

#include "SorvikCore/Models/SorvikRawValue.hpp"

namespace {

struct ColorRow {
    std::string_view name;
    std::uint32_t hex;
};

// Rows stand in the order of the enumerators, because a colour's numeric value is its row index:
// violet is 4 and must find the fifth row.
constexpr std::array<ColorRow, 6> colorRows{{
    {"coral", 0xF472D0},
    {"cyan", 0x38E8FF},
    {"emerald", 0x47E6C1},
    {"amber", 0xFFA95C},
    {"violet", 0xA98BFF},
    {"crimson", 0xFF6B9D},
}};

} // namespace

std::string_view rawValue(SorvikTrackColor color) noexcept {
    return colorRows[static_cast<std::size_t>(color)].name;
}

std::optional<SorvikTrackColor> sorvikTrackColorFromRawValue(std::string_view text) noexcept {
    return caseWithRawValue(allSorvikTrackColors, text);
}

std::uint32_t hexColor(SorvikTrackColor color) noexcept {
    return colorRows[static_cast<std::size_t>(color)].hex;
}

SorvikTrackColor paletteColor(std::int64_t index) noexcept {
    // Work on the unsigned magnitude so the most negative index is well defined too.
    const std::uint64_t magnitude =
        index < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(index) : static_cast<std::uint64_t>(index);
    return allSorvikTrackColors[magnitude % allSorvikTrackColors.size()];
}
