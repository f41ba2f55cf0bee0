#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// A catalog list of texts in Turkish and English; the two need not have the same length.
struct ZarnAILocalizedList {
    std::vector<std::string> tr;
    std::vector<std::string> en;

    // Turkish for Turkish, English for every other language; an empty list gives the other one.
    const std::vector<std::string>& resolved(ZarnLanguage language) const;

    static ZarnAILocalizedList fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const { return std::tie(tr, en); }
    ZARN_AI_CATALOG_EQUALITY(ZarnAILocalizedList)
};
ZARN_AI_CATALOG_HASH(ZarnAILocalizedList)
