/*
 * Picks one language's list as a whole and converts both lists from and to JSON.
 */
#include "ZarnKit/Cloud/ZarnAILocalizedList.hpp"

// The reference points into this record. Lists are not merged: with two tr and three en entries,
// Turkish gets just the two.
const std::vector<std::string>& ZarnAILocalizedList::resolved(ZarnLanguage language) const {
    if (language == ZarnLanguage::tr) return tr.empty() ? en : tr;
    return en.empty() ? tr : en;
}

ZarnAILocalizedList ZarnAILocalizedList::fromJSON(const nlohmann::json& object) {
    return {ZarnAICatalogCoding::requireTextList(object, "tr"), ZarnAICatalogCoding::requireTextList(object, "en")};
}

nlohmann::json ZarnAILocalizedList::toJSON() const { return {{"tr", tr}, {"en", en}}; }
