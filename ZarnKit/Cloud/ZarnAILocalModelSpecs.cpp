/*
 * Converts the local-run record of a catalog model from and to JSON, one line per key. The key
 * strings appear once in fromJSON and once in toJSON and must stay identical, because a key
 * changed on one side only would no longer survive a round trip.
 */
#include "ZarnKit/Cloud/ZarnAILocalModelSpecs.hpp"

using ZarnAICatalogCoding::putOptional;
using ZarnJSON::optionalBool;
using ZarnJSON::optionalNumber;
using ZarnJSON::optionalString;
using ZarnJSON::optionalWholeNumber;

ZarnAILocalModelSpecs ZarnAILocalModelSpecs::fromJSON(const nlohmann::json& object) {
    ZarnAILocalModelSpecs specs;
    specs.parameterSizeB = optionalNumber(object, "parameterSizeB");
    specs.activeParametersB = optionalNumber(object, "activeParametersB");
    specs.architecture = optionalString(object, "architecture");
    specs.quantizationDefault = optionalString(object, "quantizationDefault");
    specs.quantizations = ZarnAICatalogCoding::optionalTextList(object, "quantizations");
    // The fields are read independently; no order between minRamGb and recommendedRamGb is
    // enforced here.
    specs.minRamGb = optionalNumber(object, "minRamGb");
    specs.recommendedRamGb = optionalNumber(object, "recommendedRamGb");
    specs.diskSizeGb = optionalNumber(object, "diskSizeGb");
    // Read through the whole-number helper, unlike the sizes above, because the member is a
    // std::int64_t and not a double.
    specs.kvCacheMbPer4k = optionalWholeNumber(object, "kvCacheMbPer4k");
    specs.appleSiliconOptimized = optionalBool(object, "appleSiliconOptimized");
    specs.ollamaTag = optionalString(object, "ollamaTag");
    specs.lmStudioId = optionalString(object, "lmStudioId");
    specs.mlxRepo = optionalString(object, "mlxRepo");
    specs.huggingFaceRepo = optionalString(object, "huggingFaceRepo");
    return specs;
}

nlohmann::json ZarnAILocalModelSpecs::toJSON() const {
    // A default-constructed json is null, so an explicit object is needed for a record with no
    // values to come out as {} and not null.
    nlohmann::json object = nlohmann::json::object();
    putOptional(object, "parameterSizeB", parameterSizeB);
    putOptional(object, "activeParametersB", activeParametersB);
    putOptional(object, "architecture", architecture);
    putOptional(object, "quantizationDefault", quantizationDefault);
    putOptional(object, "quantizations", quantizations);
    putOptional(object, "minRamGb", minRamGb);
    putOptional(object, "recommendedRamGb", recommendedRamGb);
    putOptional(object, "diskSizeGb", diskSizeGb);
    putOptional(object, "kvCacheMbPer4k", kvCacheMbPer4k);
    putOptional(object, "appleSiliconOptimized", appleSiliconOptimized);
    putOptional(object, "ollamaTag", ollamaTag);
    putOptional(object, "lmStudioId", lmStudioId);
    putOptional(object, "mlxRepo", mlxRepo);
    putOptional(object, "huggingFaceRepo", huggingFaceRepo);
    return object;
}
