/*
 * Turns parsed JSON into language packs and flat string maps, and packs back into JSON. Both
 * decoders share one helper for string maps, which accepts a map whole or throws; nothing here
 * reads files or keeps state.
 */
#include "ZarnKit/Localization/ZarnLocalizationPack.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

namespace {

// A null value counts as missing. The pointer leads into the object passed in and holds only as
// long as that object is unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string stringMember(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value) return {};
    if (!value->is_string()) throw ZarnJSONError(std::string("The value for \"") + key + "\" is not a string.");
    return value->get<std::string>();
}

// `name` is the member holding the map; empty for a whole file.
std::map<std::string, std::string> stringMap(const nlohmann::json& value, const std::string& name) {
    if (!value.is_object()) {
        throw ZarnJSONError(name.empty() ? "A flat map of strings is not a JSON object."
                                         : "The value for \"" + name + "\" is not an object of strings.");
    }
    std::map<std::string, std::string> result;
    for (const auto& [key, entry] : value.items()) {
        // One entry of another type fails the whole map, so a caller never receives part of one.
        if (!entry.is_string()) {
            throw ZarnJSONError("The value for \"" + ZarnJSON::excerpt(key) + "\"" +
                                (name.empty() ? "" : " in \"" + name + "\"") + " is not a string.");
        }
        result.emplace(key, entry.get<std::string>());
    }
    return result;
}

} // namespace

ZarnLocalizationPack ZarnLocalizationPack::decode(const nlohmann::json& json) {
    if (!json.is_object()) throw ZarnJSONError("A language pack is not a JSON object.");
    ZarnLocalizationPack pack;
    pack.code = stringMember(json, "code");
    pack.nativeName = stringMember(json, "nativeName");
    pack.englishName = stringMember(json, "englishName");
    if (const auto* value = member(json, "isRTL")) {
        if (!value->is_boolean()) throw ZarnJSONError("The value for \"isRTL\" is not a boolean.");
        pack.isRTL = value->get<bool>();
    }
    // A flat map such as {"Save": "Sichern"} gets through here without an error, since its members
    // are unknown and ignored, and gives a pack with both maps empty. Callers that accept both
    // forms must check for that.
    if (const auto* value = member(json, "strings")) pack.strings = stringMap(*value, "strings");
    if (const auto* value = member(json, "templates")) pack.templates = stringMap(*value, "templates");
    return pack;
}

nlohmann::json ZarnLocalizationPack::encode() const {
    return nlohmann::json{{"code", code},   {"nativeName", nativeName}, {"englishName", englishName},
                          {"isRTL", isRTL}, {"strings", strings},       {"templates", templates}};
}

std::map<std::string, std::string> ZarnLocalizationPack::decodeFlatMap(const nlohmann::json& json) {
    return stringMap(json, "");
}
