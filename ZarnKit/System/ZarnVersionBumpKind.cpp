/*
 * Maps release steps to lower-case names and back, and offers the mapping to nlohmann::json, which
 * finds to_json and from_json through the type's namespace. Reading compares text with the same
 * names that writing produces, so the two cannot drift apart.
 */
#include "ZarnKit/System/ZarnVersionBumpKind.hpp"

#include <string>

#include "Platform/JSON/ZarnJSON.hpp"

std::string_view zarnRawValue(ZarnVersionBumpKind kind) noexcept
{
    switch (kind) {
    case ZarnVersionBumpKind::build: return "build";
    case ZarnVersionBumpKind::patch: return "patch";
    case ZarnVersionBumpKind::minor: return "minor";
    case ZarnVersionBumpKind::major: return "major";
    }
    return "patch";
}

const std::array<ZarnVersionBumpKind, 4>& zarnAllVersionBumpKinds() noexcept
{
    static constexpr std::array<ZarnVersionBumpKind, 4> kinds{
        ZarnVersionBumpKind::build, ZarnVersionBumpKind::patch, ZarnVersionBumpKind::minor,
        ZarnVersionBumpKind::major};
    return kinds;
}

// The match is exact: "minor" is found, while "Minor" and an empty text give nothing.
std::optional<ZarnVersionBumpKind> zarnVersionBumpKindFromRawValue(std::string_view text) noexcept
{
    for (ZarnVersionBumpKind kind : zarnAllVersionBumpKinds())
        if (zarnRawValue(kind) == text)
            return kind;
    return std::nullopt;
}

void to_json(nlohmann::json& value, ZarnVersionBumpKind kind)
{
    value = std::string(zarnRawValue(kind));
}

void from_json(const nlohmann::json& value, ZarnVersionBumpKind& kind)
{
    // get_ptr yields null when the value is not a string, so a number takes the same error path as
    // an unknown name. kind is assigned only after a successful parse and keeps its value on a
    // throw.
    const auto* text = value.get_ptr<const std::string*>();
    const auto parsed = text ? zarnVersionBumpKindFromRawValue(*text) : std::nullopt;
    if (!parsed)
        throw ZarnJSONError("Invalid version bump kind: " + ZarnJSON::excerpt(value.dump()));
    kind = *parsed;
}
