/*
 * A two-way setting held as a value class around a one-byte enum, with its raw string, JSON coding
 * and hash attached. Code compares it with the named constants or switches on value(), and stored
 * data goes through the raw string, so the enum's numbers can change without touching saved
 * values.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Whether the backdrop's lobes drift; `static_` (raw value "static") keeps them still.
class ZarnBackgroundMotion {
public:
    enum class Case : std::uint8_t { oceanDrift, static_ };

    constexpr ZarnBackgroundMotion(Case value) noexcept : value_(value) {}
    static const ZarnBackgroundMotion oceanDrift, static_;

    constexpr Case value() const noexcept { return value_; }
    friend constexpr bool operator==(ZarnBackgroundMotion, ZarnBackgroundMotion) noexcept = default;

    std::string_view rawValue() const noexcept;
    static std::optional<ZarnBackgroundMotion> fromRawValue(std::string_view rawValue) noexcept;
    static const std::array<ZarnBackgroundMotion, 2>& allCases() noexcept;

private:
    Case value_;
};

// These stand outside the class because constexpr objects of its type can be made only once the
// class is complete.
inline constexpr ZarnBackgroundMotion ZarnBackgroundMotion::oceanDrift{Case::oceanDrift},
    ZarnBackgroundMotion::static_{Case::static_};

// Coded as its raw string; decoding anything else throws ZarnJSONError.
template <>
struct nlohmann::adl_serializer<ZarnBackgroundMotion> {
    static void to_json(nlohmann::json& value, ZarnBackgroundMotion motion);
    static ZarnBackgroundMotion from_json(const nlohmann::json& value);
};

template <>
struct std::hash<ZarnBackgroundMotion> {
    // Built from value_ alone, like operator==, so equal motions land in the same bucket.
    std::size_t operator()(ZarnBackgroundMotion motion) const noexcept {
        return std::hash<int>{}(static_cast<int>(motion.value()));
    }
};
