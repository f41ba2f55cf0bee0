/*
 * Converts the backdrop's motion setting to and from its raw string, for direct lookups and for
 * JSON. Reading goes through fromRawValue, which matches against the raw values of allCases, so
 * both directions share one set of names.
 */
#include "ZarnKit/Design/ZarnBackgroundMotion.hpp"

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/System/ZarnRawValueLookup.hpp"

std::string_view ZarnBackgroundMotion::rawValue() const noexcept {
    // The stored word is "static" without the underscore; the case carries one because static is a
    // C++ keyword.
    return value_ == Case::oceanDrift ? "oceanDrift" : "static";
}

std::optional<ZarnBackgroundMotion> ZarnBackgroundMotion::fromRawValue(std::string_view rawValue) noexcept {
    return zarnCaseWithRawValue(allCases(), rawValue);
}

const std::array<ZarnBackgroundMotion, 2>& ZarnBackgroundMotion::allCases() noexcept {
    static constexpr std::array<ZarnBackgroundMotion, 2> cases = {oceanDrift, static_};
    return cases;
}

void nlohmann::adl_serializer<ZarnBackgroundMotion>::to_json(nlohmann::json& value, ZarnBackgroundMotion motion) {
    value = std::string(motion.rawValue());
}

ZarnBackgroundMotion nlohmann::adl_serializer<ZarnBackgroundMotion>::from_json(const nlohmann::json& value) {
    const auto* text = value.get_ptr<const std::string*>();
    // A JSON value that is not a string gives a null pointer above and becomes nullopt here, so it
    // fails through the same throw as an unknown word.
    const auto parsed = text ? ZarnBackgroundMotion::fromRawValue(*text) : std::nullopt;
    if (!parsed) throw ZarnJSONError("Invalid background motion: " + ZarnJSON::excerpt(value.dump()));
    return *parsed;
}
