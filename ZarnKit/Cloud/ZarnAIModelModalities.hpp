#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"

// The kinds of input a catalog model takes and of output it gives, in the catalog's words.
struct ZarnAIModelModalities {
    std::vector<std::string> input;
    std::vector<std::string> output;

    static ZarnAIModelModalities fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const { return std::tie(input, output); }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIModelModalities)
};
ZARN_AI_CATALOG_HASH(ZarnAIModelModalities)
