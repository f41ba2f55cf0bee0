#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// A catalog text in Turkish and English.
struct ZarnAILocalizedText {
    std::string tr;
    std::string en;

    // Turkish for Turkish, English for every other language; an empty text gives the other one.
    const std::string& resolved(ZarnLanguage language) const;

    static ZarnAILocalizedText fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const { return std::tie(tr, en); }
    ZARN_AI_CATALOG_EQUALITY(ZarnAILocalizedText)
};
ZARN_AI_CATALOG_HASH(ZarnAILocalizedText)
