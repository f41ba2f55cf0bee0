/*
 * Converts model prices between catalog JSON and the struct, and decides whether a model counts as
 * free. Currency and the free-tier flag are required on reading, while the six prices may be
 * absent.
 */
#include "ZarnKit/Cloud/ZarnAIModelPricing.hpp"

using ZarnAICatalogCoding::putOptional;
using ZarnJSON::optionalNumber;

bool ZarnAIModelPricing::isFree() const {
    // An absent input price with an output price of 0.0 gives true; an output price of 0.5 gives
    // false. Neither freeTierAvailable nor a cache or batch price changes the result.
    return inputPer1M.value_or(0.0) == 0.0 && outputPer1M.value_or(0.0) == 0.0;
}

ZarnAIModelPricing ZarnAIModelPricing::fromJSON(const nlohmann::json& object) {
    ZarnAIModelPricing pricing;
    pricing.currency = ZarnJSON::requireString(object, "currency");
    pricing.inputPer1M = optionalNumber(object, "inputPer1M");
    pricing.outputPer1M = optionalNumber(object, "outputPer1M");
    pricing.cachedInputPer1M = optionalNumber(object, "cachedInputPer1M");
    pricing.cacheWritePer1M = optionalNumber(object, "cacheWritePer1M");
    pricing.batchInputPer1M = optionalNumber(object, "batchInputPer1M");
    pricing.batchOutputPer1M = optionalNumber(object, "batchOutputPer1M");
    pricing.freeTierAvailable = ZarnJSON::requireBool(object, "freeTierAvailable");
    return pricing;
}

nlohmann::json ZarnAIModelPricing::toJSON() const {
    // The two required fields are written directly; prices follow through putOptional because they
    // may hold no value.
    nlohmann::json object = {{"currency", currency}, {"freeTierAvailable", freeTierAvailable}};
    putOptional(object, "inputPer1M", inputPer1M);
    putOptional(object, "outputPer1M", outputPer1M);
    putOptional(object, "cachedInputPer1M", cachedInputPer1M);
    putOptional(object, "cacheWritePer1M", cacheWritePer1M);
    putOptional(object, "batchInputPer1M", batchInputPer1M);
    putOptional(object, "batchOutputPer1M", batchOutputPer1M);
    return object;
}
