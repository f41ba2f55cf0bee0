#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// Where the catalog document in use came from.
enum class ZarnAICatalogOrigin { remote, localCache, bundled };

std::string_view rawValue(ZarnAICatalogOrigin origin) noexcept;
// The exact raw value only.
std::optional<ZarnAICatalogOrigin> catalogOriginFromRawValue(std::string_view text) noexcept;

namespace nlohmann {
template <>
struct adl_serializer<ZarnAICatalogOrigin> {
    // Throws ZarnJSONError for anything but one of the three raw values.
    static ZarnAICatalogOrigin from_json(const json& value);
    static void to_json(json& value, const ZarnAICatalogOrigin& origin) { value = std::string(rawValue(origin)); }
};
} // namespace nlohmann
