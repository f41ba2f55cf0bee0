#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

class ZarnBundle;

// The maker's desktop applications, one row each in a fixed order (this program is `sorvik`).
// A row's raw identifier is its lower-case name; the order places the three emblem groups.
class ZarnAppIdentity {
public:
    static constexpr std::size_t count = 91;

    // The row at `position` (0...90).
    static constexpr ZarnAppIdentity atPosition(std::size_t position) noexcept {
        return ZarnAppIdentity(static_cast<std::uint8_t>(position < count ? position : 0));
    }

    static const ZarnAppIdentity skelmar, dutaline, cogitra, tavrenel, vantrel, quorrin, sorvik, memrook, kelvane,
        haltwick, quorlith;
    // The legacy name of `quorlith`.
    static const ZarnAppIdentity pellucor;

    constexpr std::size_t position() const noexcept { return position_; }
    friend constexpr bool operator==(ZarnAppIdentity, ZarnAppIdentity) noexcept = default;

    std::string_view rawValue() const noexcept;
    std::string_view id() const noexcept { return rawValue(); }

    // Exact and case-sensitive, no normalisation.
    static std::optional<ZarnAppIdentity> fromRawValue(std::string_view rawValue) noexcept;
    static const std::array<ZarnAppIdentity, count>& allCases() noexcept;

    // The row a bundle identifier, display name, bundle name or process name refers to: its last
    // dot-separated piece, lower-cased, keeping only letters, marks and digits, then the legacy
    // aliases, then the raw identifiers.
    static std::optional<ZarnAppIdentity> resolve(std::string_view name);

    // The running application's row, from its bundle identifier, display name, bundle name or
    // process name (the first that resolves); read afresh each time.
    static std::optional<ZarnAppIdentity> current();
    // The same from a given bundle and process name (for tests and callers that know them).
    static std::optional<ZarnAppIdentity> current(const ZarnBundle& bundle, std::string_view processName);

private:
    constexpr explicit ZarnAppIdentity(std::uint8_t position) noexcept : position_(position) {}
    std::uint8_t position_;
};

inline constexpr ZarnAppIdentity ZarnAppIdentity::skelmar = atPosition(16), ZarnAppIdentity::dutaline = atPosition(17),
                                 ZarnAppIdentity::cogitra = atPosition(23), ZarnAppIdentity::tavrenel = atPosition(27),
                                 ZarnAppIdentity::vantrel = atPosition(44), ZarnAppIdentity::quorrin = atPosition(45),
                                 ZarnAppIdentity::sorvik = atPosition(47), ZarnAppIdentity::memrook = atPosition(53),
                                 ZarnAppIdentity::kelvane = atPosition(54), ZarnAppIdentity::haltwick = atPosition(55),
                                 ZarnAppIdentity::quorlith = atPosition(59), ZarnAppIdentity::pellucor = atPosition(59);

// Coded as its raw identifier; decoding anything else throws ZarnJSONError.
template <>
struct nlohmann::adl_serializer<ZarnAppIdentity> {
    static void to_json(nlohmann::json& value, ZarnAppIdentity identity);
    static ZarnAppIdentity from_json(const nlohmann::json& value);
};

template <>
struct std::hash<ZarnAppIdentity> {
    std::size_t operator()(ZarnAppIdentity identity) const noexcept {
        return std::hash<std::string_view>{}(identity.rawValue());
    }
};
