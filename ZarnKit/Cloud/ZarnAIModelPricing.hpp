#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"

// A catalog model's prices per one million tokens, in `currency`.
struct ZarnAIModelPricing {
    std::string currency;
    std::optional<double> inputPer1M;
    std::optional<double> outputPer1M;
    std::optional<double> cachedInputPer1M;
    std::optional<double> cacheWritePer1M;
    std::optional<double> batchInputPer1M;
    std::optional<double> batchOutputPer1M;
    bool freeTierAvailable = false;

    // Input and output prices each absent or zero; nothing else counts.
    bool isFree() const;

    static ZarnAIModelPricing fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const {
        return std::tie(currency, inputPer1M, outputPer1M, cachedInputPer1M, cacheWritePer1M, batchInputPer1M,
                        batchOutputPer1M, freeTierAvailable);
    }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIModelPricing)
};
ZARN_AI_CATALOG_HASH(ZarnAIModelPricing)
