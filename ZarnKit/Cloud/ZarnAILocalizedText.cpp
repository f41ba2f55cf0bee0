/*
 * Picks a text by language, falling back to the other, and converts the pair from and to JSON.
 */
#include "ZarnKit/Cloud/ZarnAILocalizedText.hpp"

// Only an empty text falls back; one of spaces alone is returned as it is. The reference points
// into this record.
const std::string& ZarnAILocalizedText::resolved(ZarnLanguage language) const {
    if (language == ZarnLanguage::tr) return tr.empty() ? en : tr;
    return en.empty() ? tr : en;
}

ZarnAILocalizedText ZarnAILocalizedText::fromJSON(const nlohmann::json& object) {
    return {ZarnJSON::requireString(object, "tr"), ZarnJSON::requireString(object, "en")};
}

nlohmann::json ZarnAILocalizedText::toJSON() const { return {{"tr", tr}, {"en", en}}; }
