/*
 * Converts a hot key to and from its stored JSON object. Reading sends both numbers through
 * requireUInt32, so either one missing or out of range stops the whole descriptor from being
 * built.
 */
#include "ZarnKit/System/ZarnHotkeyDescriptor.hpp"

#include <limits>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"

namespace {

std::uint32_t requireUInt32(const nlohmann::json& json, std::string_view key) {
    auto value = ZarnJSON::requireWholeNumber(json, key);
    // Tested before the cast, which would wrap silently: 4294967296 would turn into key code 0.
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        throw ZarnJSONError("The value of \"" + std::string(key) + "\" does not fit 32 unsigned bits.");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

nlohmann::json ZarnHotkeyDescriptor::toJSON() const {
    return {{"keyCode", keyCode}, {"carbonModifiers", carbonModifiers}};
}

ZarnHotkeyDescriptor ZarnHotkeyDescriptor::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw ZarnJSONError("A hot key must be a JSON object.");
    }
    return {requireUInt32(json, "keyCode"), requireUInt32(json, "carbonModifiers")};
}
