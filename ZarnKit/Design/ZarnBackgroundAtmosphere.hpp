/*
 * Wraps a one-byte enum in a small value class, so a layout can carry its own raw string, case
 * lists, JSON coding and hash while still being compared and passed like a plain enum. The named
 * constants are objects of the class itself, and value() gives back the bare enum for use in a
 * switch. Only the forward declarations of the JSON library are included here, so the serializer's
 * bodies live in the source file.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The layout of the backdrop's glow lobes; `automatic` resolves to a concrete one.
class ZarnBackgroundAtmosphere {
public:
    enum class Case : std::uint8_t { automatic, sidebarBloom, auroraCanopy, horizonDrift, cornerSanctuary, stageSpotlight };

    // Not explicit, so a bare Case converts to the class wherever one is expected.
    constexpr ZarnBackgroundAtmosphere(Case value) noexcept : value_(value) {}
    static const ZarnBackgroundAtmosphere automatic, sidebarBloom, auroraCanopy, horizonDrift, cornerSanctuary,
        stageSpotlight;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnBackgroundAtmosphere, ZarnBackgroundAtmosphere) noexcept = default;

    std::string_view rawValue() const noexcept;
    static std::optional<ZarnBackgroundAtmosphere> fromRawValue(std::string_view rawValue) noexcept;
    static const std::array<ZarnBackgroundAtmosphere, 6>& allCases() noexcept;
    // Every case but `automatic`, in declaration order.
    static const std::array<ZarnBackgroundAtmosphere, 5>& concreteCases() noexcept;

private:
    Case value_;
};

// Defined after the class because a constexpr object needs a complete type, which the class is not
// yet inside its own body.
inline constexpr ZarnBackgroundAtmosphere ZarnBackgroundAtmosphere::automatic{Case::automatic},
    ZarnBackgroundAtmosphere::sidebarBloom{Case::sidebarBloom}, ZarnBackgroundAtmosphere::auroraCanopy{Case::auroraCanopy},
    ZarnBackgroundAtmosphere::horizonDrift{Case::horizonDrift},
    ZarnBackgroundAtmosphere::cornerSanctuary{Case::cornerSanctuary},
    ZarnBackgroundAtmosphere::stageSpotlight{Case::stageSpotlight};

// Coded as its raw string; decoding anything else throws ZarnJSONError.
template <>
struct nlohmann::adl_serializer<ZarnBackgroundAtmosphere> {
    static void to_json(nlohmann::json& value, ZarnBackgroundAtmosphere atmosphere);
    // Returns the value instead of filling a reference, the form the library needs for a type
    // without a default constructor.
    static ZarnBackgroundAtmosphere from_json(const nlohmann::json& value);
};

template <>
struct std::hash<ZarnBackgroundAtmosphere> {
    // Hashes the same single field that operator== compares, so equal values have equal hashes, as
    // unordered containers require.
    std::size_t operator()(ZarnBackgroundAtmosphere atmosphere) const noexcept {
        return std::hash<int>{}(static_cast<int>(atmosphere.value()));
    }
};
