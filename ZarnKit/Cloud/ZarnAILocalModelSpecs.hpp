/*
 * Holds the local-run needs of a catalog model as independent optionals, with JSON conversion and
 * a tuple view of the members.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"

// What a local copy of a catalog model needs and where to get it; every key is optional.
struct ZarnAILocalModelSpecs {
    std::optional<double> parameterSizeB;
    std::optional<double> activeParametersB;
    std::optional<std::string> architecture;
    std::optional<std::string> quantizationDefault;
    // Absent and empty are different states here: no list at all, or a list with no entries.
    std::optional<std::vector<std::string>> quantizations;
    std::optional<double> minRamGb;
    std::optional<double> recommendedRamGb;
    std::optional<double> diskSizeGb;
    std::optional<std::int64_t> kvCacheMbPer4k;
    std::optional<bool> appleSiliconOptimized;
    std::optional<std::string> ollamaTag;
    std::optional<std::string> lmStudioId;
    std::optional<std::string> mlxRepo;
    std::optional<std::string> huggingFaceRepo;

    static ZarnAILocalModelSpecs fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const {
        // std::tie holds references, so nothing is copied and the tuple must not outlive the
        // record. A new member has to be added here as well as to fromJSON and toJSON.
        return std::tie(parameterSizeB, activeParametersB, architecture, quantizationDefault, quantizations, minRamGb,
                        recommendedRamGb, diskSizeGb, kvCacheMbPer4k, appleSiliconOptimized, ollamaTag, lmStudioId,
                        mlxRepo, huggingFaceRepo);
    }
    ZARN_AI_CATALOG_EQUALITY(ZarnAILocalModelSpecs)
};
ZARN_AI_CATALOG_HASH(ZarnAILocalModelSpecs)
