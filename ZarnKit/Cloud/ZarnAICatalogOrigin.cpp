/*
 * Maps catalog origins to their text names and back through one table, which both lookups and the
 * JSON reader share.
 */
#include "ZarnKit/Cloud/ZarnAICatalogOrigin.hpp"

#include <array>
#include <utility>

#include "Platform/JSON/ZarnJSONError.hpp"

namespace {

// A new origin needs a row here and a larger array size; the error text below lists the names
// separately.
constexpr std::array<std::pair<ZarnAICatalogOrigin, std::string_view>, 3> names = {{
    {ZarnAICatalogOrigin::remote, "remote"},
    {ZarnAICatalogOrigin::localCache, "localCache"},
    {ZarnAICatalogOrigin::bundled, "bundled"},
}};

} // namespace

std::string_view rawValue(ZarnAICatalogOrigin origin) noexcept {
    for (const auto& [value, name] : names) {
        if (value == origin) return name;
    }
    // A value outside the table gives an empty view; the others point at literals, so they stay
    // valid.
    return {};
}

std::optional<ZarnAICatalogOrigin> catalogOriginFromRawValue(std::string_view text) noexcept {
    for (const auto& [value, name] : names) {
        if (name == text) return value;
    }
    return std::nullopt;
}

ZarnAICatalogOrigin nlohmann::adl_serializer<ZarnAICatalogOrigin>::from_json(const json& value) {
    if (value.is_string()) {
        // A string that matches no row falls through to the same error as a value of another type.
        if (auto origin = catalogOriginFromRawValue(value.get_ref<const std::string&>())) return *origin;
    }
    throw ZarnJSONError("The catalog origin is not one of \"remote\", \"localCache\" and \"bundled\".");
}
