/*
 * Maps each backdrop layout to the raw string it is stored under, and back again. The switch in
 * rawValue holds the names; fromRawValue hands allCases to the shared lookup to find the case for
 * a string. The JSON pair is built on these two, so what to_json writes, from_json reads back as
 * the same case.
 */
#include "ZarnKit/Design/ZarnBackgroundAtmosphere.hpp"

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/System/ZarnRawValueLookup.hpp"

std::string_view ZarnBackgroundAtmosphere::rawValue() const noexcept {
    switch (value_) {
    case Case::automatic: return "automatic";
    case Case::sidebarBloom: return "sidebarBloom";
    case Case::auroraCanopy: return "auroraCanopy";
    case Case::horizonDrift: return "horizonDrift";
    case Case::cornerSanctuary: return "cornerSanctuary";
    case Case::stageSpotlight: return "stageSpotlight";
    }
    // Reached only when value_ holds a number outside the enum, which a cast could produce. With
    // no default label above, compilers can warn when a new case has no name.
    return "automatic";
}

std::optional<ZarnBackgroundAtmosphere> ZarnBackgroundAtmosphere::fromRawValue(std::string_view rawValue) noexcept {
    return zarnCaseWithRawValue(allCases(), rawValue);
}

const std::array<ZarnBackgroundAtmosphere, 6>& ZarnBackgroundAtmosphere::allCases() noexcept {
    // A new case has to be added here as well as in rawValue, or fromRawValue is not given it to
    // match and its own stored string is refused. Being static, the array outlives the call, so
    // returning a reference is valid.
    static constexpr std::array<ZarnBackgroundAtmosphere, 6> cases = {automatic, sidebarBloom, auroraCanopy,
                                                                      horizonDrift, cornerSanctuary, stageSpotlight};
    return cases;
}

const std::array<ZarnBackgroundAtmosphere, 5>& ZarnBackgroundAtmosphere::concreteCases() noexcept {
    static constexpr std::array<ZarnBackgroundAtmosphere, 5> cases = {sidebarBloom, auroraCanopy, horizonDrift,
                                                                      cornerSanctuary, stageSpotlight};
    return cases;
}

void nlohmann::adl_serializer<ZarnBackgroundAtmosphere>::to_json(nlohmann::json& value, ZarnBackgroundAtmosphere atmosphere) {
    value = std::string(atmosphere.rawValue());
}

ZarnBackgroundAtmosphere nlohmann::adl_serializer<ZarnBackgroundAtmosphere>::from_json(const nlohmann::json& value) {
    // get_ptr gives null when the JSON value is not a string, so a number or null ends in the same
    // ZarnJSONError as an unknown name rather than in the library's own type error.
    const auto* text = value.get_ptr<const std::string*>();
    const auto parsed = text ? ZarnBackgroundAtmosphere::fromRawValue(*text) : std::nullopt;
    if (!parsed) throw ZarnJSONError("Invalid background atmosphere: " + ZarnJSON::excerpt(value.dump()));
    return *parsed;
}
