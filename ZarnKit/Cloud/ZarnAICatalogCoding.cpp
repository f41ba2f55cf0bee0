/*
 * Holds the non-template half of the catalog helpers: error wrapping, string lists, and text
 * comparison and hashing.
 */
#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace ZarnAICatalogCoding {

void rethrowWithin(std::string_view place, const ZarnJSONError& error) {
    throw ZarnJSONError(std::string(place) + ": " + error.description());
}

std::vector<std::string> requireTextList(const nlohmann::json& object, std::string_view key) {
    const auto& array = ZarnJSON::requireArray(object, key);
    std::vector<std::string> texts;
    texts.reserve(array.size());
    for (const auto& element : array) {
        // One element of another type rejects the whole list, so ["a", 1] throws instead of giving
        // "a".
        if (!element.is_string()) {
            throw ZarnJSONError("The value of the key \"" + std::string(key) + "\" is not a list of strings.");
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::optional<std::vector<std::string>> optionalTextList(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    // An explicit null counts as absent, but a present value of the wrong type still throws.
    if (found == object.end() || found->is_null()) return std::nullopt;
    return requireTextList(object, key);
}

bool equalValue(const std::string& left, const std::string& right) {
    return ZarnUnicodeText::canonicallyEqual(left, right);
}

std::size_t hashValue(const std::string& text) {
    // Texts that compare equal must hash alike, so the hash is taken over the composed form, not
    // the raw bytes.
    return std::hash<std::string>{}(ZarnUnicodeText::canonicalComposition(text));
}

} // namespace ZarnAICatalogCoding
