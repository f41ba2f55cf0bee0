/*
 * Wraps a one-byte enum as a small value type, so a palette can be copied, compared, hashed and
 * coded as text. The enum value is its only state, and the colours, gradient stops and default
 * atmosphere are asked of it through member functions. JSON goes through a serializer
 * specialisation that carries the raw string.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ZarnKit/Design/ZarnAtmospherePalette.hpp"
#include "ZarnKit/Design/ZarnBackgroundAtmosphere.hpp"
#include "ZarnKit/Design/ZarnColor.hpp"

// One of the maker's nine product palettes: accent, ground gradient and backdrop colours.
class ZarnProductPalette {
public:
    enum class Case : std::uint8_t {
        deepViolet, deepCrimson, deepAmber, deepEmerald, deepCobalt, deepIndigo, deepAbyss, deepCoral, deepCyan
    };

    struct GroundStops {
        ZarnColor topLeft;
        ZarnColor middle;
        ZarnColor bottomRight;
        constexpr bool operator==(const GroundStops&) const = default;
    };

    struct RGB {
        double r;
        double g;
        double b;
        constexpr bool operator==(const RGB&) const = default;
    };

    // Left implicit so that a bare Case can be passed wherever a palette is expected. There is no
    // default constructor, so a case must be given.
    constexpr ZarnProductPalette(Case value) noexcept : value_(value) {}
    static const ZarnProductPalette deepViolet, deepCrimson, deepAmber, deepEmerald, deepCobalt, deepIndigo, deepAbyss,
        deepCoral, deepCyan;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnProductPalette, ZarnProductPalette) noexcept = default;

    std::string_view rawValue() const noexcept;
    // Exact and case-sensitive.
    static std::optional<ZarnProductPalette> fromRawValue(std::string_view rawValue) noexcept;
    static const std::array<ZarnProductPalette, 9>& allCases() noexcept;

    ZarnColor accentColor() const noexcept;
    // Top-left to bottom-right.
    GroundStops groundStops() const noexcept;
    // The stored three-decimal approximations of the ground stops (not equal to them).
    std::array<RGB, 3> rgbStops() const noexcept;
    ZarnAtmospherePalette atmospherePalette() const noexcept;
    // What `automatic` means for this palette; never `automatic` itself.
    ZarnBackgroundAtmosphere defaultAtmosphere() const noexcept;

private:
    Case value_;
};

// Defined out here because the class is still incomplete inside its own body and cannot hold
// constexpr members of its own type there; inline lets several source files include the header
// without duplicate definitions.
inline constexpr ZarnProductPalette ZarnProductPalette::deepViolet{Case::deepViolet},
    ZarnProductPalette::deepCrimson{Case::deepCrimson}, ZarnProductPalette::deepAmber{Case::deepAmber},
    ZarnProductPalette::deepEmerald{Case::deepEmerald}, ZarnProductPalette::deepCobalt{Case::deepCobalt},
    ZarnProductPalette::deepIndigo{Case::deepIndigo}, ZarnProductPalette::deepAbyss{Case::deepAbyss},
    ZarnProductPalette::deepCoral{Case::deepCoral}, ZarnProductPalette::deepCyan{Case::deepCyan};

// Coded as its raw string; decoding anything else throws ZarnJSONError.
template <>
struct nlohmann::adl_serializer<ZarnProductPalette> {
    static void to_json(nlohmann::json& value, ZarnProductPalette palette);
    // Returns the palette instead of filling a reference, the form nlohmann::json needs for a type
    // without a default constructor.
    static ZarnProductPalette from_json(const nlohmann::json& value);
};

template <>
struct std::hash<ZarnProductPalette> {
    std::size_t operator()(ZarnProductPalette palette) const noexcept {
        // Hashes the same value that operator== compares, so equal palettes share a hash;
        // deepAmber, for example, is hashed as the int 2.
        return std::hash<int>{}(static_cast<int>(palette.value()));
    }
};
