/*
 * Converts one catalog model between JSON and the struct, and rates how well a local model fits
 * the host's memory. Reading goes field by field, with nested records built by their own types;
 * writing mirrors it with the same keys. The rating depends on two parts of the record:
 * deployment, which decides whether the model is local, and localSpecs, which gives the memory
 * figures.
 */
#include "ZarnKit/Cloud/ZarnAIModelSpec.hpp"

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

using ZarnAICatalogCoding::optionalRecord;
using ZarnAICatalogCoding::putOptional;
using ZarnAICatalogCoding::requireRecord;
using ZarnAICatalogCoding::requireTextList;
using ZarnJSON::optionalString;
using ZarnJSON::requireBool;
using ZarnJSON::requireNumber;
using ZarnJSON::requireString;
using ZarnJSON::requireWholeNumber;

bool ZarnAIModelSpec::isLocal() const {
    // Lowercasing first makes "Local" and "LOCAL" count as well. Any other deployment text,
    // including one this code does not know, is treated as not local.
    return ZarnUnicodeText::canonicallyEqual(ZarnUnicodeText::lowercased(deployment), "local");
}

ZarnAIRamFit ZarnAIModelSpec::ramFit(double hostRamGB) const {
    // A local model without localSpecs also gets cloud, since there are no figures to compare.
    // Callers therefore cannot take cloud as proof that the model runs remotely.
    if (!isLocal() || !localSpecs) return ZarnAIRamFit::cloud;
    const double minimum = localSpecs->minRamGb.value_or(defaultMinimumRamGB);
    // Without a recommended figure it is scaled from the minimum, which may itself be the default.
    // A record with neither figure is therefore still rated.
    const double recommended = localSpecs->recommendedRamGb.value_or(minimum * recommendedRamFactor);
    // The recommended figure is tested first and both limits are inclusive. With a minimum of 16
    // and a recommendation of 24, a host with 32 or 24 is comfortable, 16 is tight and 8 exceeds.
    if (recommended <= hostRamGB) return ZarnAIRamFit::comfortable;
    // A host of NaN passes neither test and so exceeds.
    return minimum <= hostRamGB ? ZarnAIRamFit::tight : ZarnAIRamFit::exceeds;
}

// Fields read with a require function must be present for the model to decode, so making a new
// field required would turn away catalogs already in the cache that lack it. Use an optional
// reader for later additions.
ZarnAIModelSpec ZarnAIModelSpec::fromJSON(const nlohmann::json& object) {
    ZarnAIModelSpec spec;
    spec.id = requireString(object, "id");
    spec.providerId = requireString(object, "providerId");
    spec.apiModelId = requireString(object, "apiModelId");
    spec.aliases = requireTextList(object, "aliases");
    spec.displayName = requireString(object, "displayName");
    spec.family = requireString(object, "family");
    spec.vendor = requireString(object, "vendor");
    spec.tier = requireString(object, "tier");
    spec.deployment = requireString(object, "deployment");
    spec.status = requireString(object, "status");
    // These three stay empty when not stated, which differs from an empty string.
    spec.releaseDate = optionalString(object, "releaseDate");
    spec.knowledgeCutoff = optionalString(object, "knowledgeCutoff");
    spec.license = optionalString(object, "license");
    spec.contextWindow = requireWholeNumber(object, "contextWindow");
    spec.maxOutputTokens = requireWholeNumber(object, "maxOutputTokens");
    spec.defaultMaxOutputTokens = requireWholeNumber(object, "defaultMaxOutputTokens");
    spec.defaultTemperature = requireNumber(object, "defaultTemperature");
    spec.supportsTemperature = requireBool(object, "supportsTemperature");
    spec.usesMaxCompletionTokens = requireBool(object, "usesMaxCompletionTokens");
    spec.modalities = requireRecord<ZarnAIModelModalities>(object, "modalities");
    spec.capabilities = requireRecord<ZarnAIModelCapabilities>(object, "capabilities");
    spec.reasoningEffortLevels = requireTextList(object, "reasoningEffortLevels");
    // Each of these records may be missing as a whole. ramFit relies on that for localSpecs and
    // checks it before reading the memory figures.
    spec.pricing = optionalRecord<ZarnAIModelPricing>(object, "pricing");
    spec.performance = optionalRecord<ZarnAIModelPerformance>(object, "performance");
    spec.localSpecs = optionalRecord<ZarnAILocalModelSpecs>(object, "localSpecs");
    spec.recommendedFor = requireTextList(object, "recommendedFor");
    spec.tags = requireTextList(object, "tags");
    spec.sortOrder = requireWholeNumber(object, "sortOrder");
    spec.summary = requireRecord<ZarnAILocalizedText>(object, "summary");
    spec.strengths = requireRecord<ZarnAILocalizedList>(object, "strengths");
    spec.limitations = requireRecord<ZarnAILocalizedList>(object, "limitations");
    return spec;
}

// Every field that fromJSON requires is written in the initial object, so the result can be read
// back. Nested records are converted by their own toJSON.
nlohmann::json ZarnAIModelSpec::toJSON() const {
    nlohmann::json object = {{"id", id},
                             {"providerId", providerId},
                             {"apiModelId", apiModelId},
                             {"aliases", aliases},
                             {"displayName", displayName},
                             {"family", family},
                             {"vendor", vendor},
                             {"tier", tier},
                             {"deployment", deployment},
                             {"status", status},
                             {"contextWindow", contextWindow},
                             {"maxOutputTokens", maxOutputTokens},
                             {"defaultMaxOutputTokens", defaultMaxOutputTokens},
                             {"defaultTemperature", defaultTemperature},
                             {"supportsTemperature", supportsTemperature},
                             {"usesMaxCompletionTokens", usesMaxCompletionTokens},
                             {"modalities", modalities.toJSON()},
                             {"capabilities", capabilities.toJSON()},
                             {"reasoningEffortLevels", reasoningEffortLevels},
                             {"recommendedFor", recommendedFor},
                             {"tags", tags},
                             {"sortOrder", sortOrder},
                             {"summary", summary.toJSON()},
                             {"strengths", strengths.toJSON()},
                             {"limitations", limitations.toJSON()}};
    // Optional fields are added afterwards because the initialiser list above has no way to leave
    // out a key depending on its value.
    putOptional(object, "releaseDate", releaseDate);
    putOptional(object, "knowledgeCutoff", knowledgeCutoff);
    putOptional(object, "license", license);
    putOptional(object, "pricing", pricing);
    putOptional(object, "performance", performance);
    putOptional(object, "localSpecs", localSpecs);
    return object;
}
