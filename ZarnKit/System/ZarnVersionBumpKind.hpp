#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// The four kinds of release step, coded as their names.
enum class ZarnVersionBumpKind { build, patch, minor, major };

std::string_view zarnRawValue(ZarnVersionBumpKind kind) noexcept;
std::optional<ZarnVersionBumpKind> zarnVersionBumpKindFromRawValue(std::string_view text) noexcept;
const std::array<ZarnVersionBumpKind, 4>& zarnAllVersionBumpKinds() noexcept;

void to_json(nlohmann::json& value, ZarnVersionBumpKind kind);
// Throws ZarnJSONError for anything but one of the four names.
void from_json(const nlohmann::json& value, ZarnVersionBumpKind& kind);
