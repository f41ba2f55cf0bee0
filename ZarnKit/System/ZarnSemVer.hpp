#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ZarnKit/System/ZarnSemVerError.hpp"
#include "ZarnKit/System/ZarnVersionBumpKind.hpp"

// A short version as three numbers, ordered major, then minor, then patch.
struct ZarnSemVer {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    ZarnSemVer() = default;
    // Negative numbers are raised to 0.
    ZarnSemVer(std::int64_t major, std::int64_t minor, std::int64_t patch) noexcept;

    // "1.2.3" after trimming and one optional leading "v" or "V"; leading zeros and a "+" sign
    // are accepted, pre-release and build suffixes are not.
    static std::optional<ZarnSemVer> parsing(std::string_view text);
    // As parsing(), but throws ZarnSemVerError::invalidFormat carrying the text as passed.
    static ZarnSemVer parse(std::string_view text);

    // The next version; a component already at the largest value stays there.
    ZarnSemVer bumped(ZarnVersionBumpKind kind) const noexcept;
    std::string description() const;

    // A release must move exactly one step of `kind` forward; throws ZarnSemVerError otherwise.
    static void validateTransition(const ZarnSemVer& from, const ZarnSemVer& to, ZarnVersionBumpKind kind);

    auto operator<=>(const ZarnSemVer&) const noexcept = default;
    bool operator==(const ZarnSemVer&) const noexcept = default;
};

// {"major":…,"minor":…,"patch":…}, all three required whole numbers, stored as read.
void to_json(nlohmann::json& value, const ZarnSemVer& version);
void from_json(const nlohmann::json& value, ZarnSemVer& version);

template <>
struct std::hash<ZarnSemVer> {
    std::size_t operator()(const ZarnSemVer& version) const noexcept;
};
