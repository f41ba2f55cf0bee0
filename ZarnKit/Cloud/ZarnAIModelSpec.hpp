/*
 * Describes one catalog model as plain data: identity, token limits, modalities, prices and, for a
 * model run on the machine, its memory needs. The struct has value semantics: fromJSON returns a
 * new spec by value, while toJSON, isLocal and ramFit are const and leave it unchanged. fields()
 * gathers the data members into one tuple. Absent parts are std::optional, so a missing price or
 * licence stays distinct from an empty one.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"
#include "ZarnKit/Cloud/ZarnAILocalModelSpecs.hpp"
#include "ZarnKit/Cloud/ZarnAILocalizedList.hpp"
#include "ZarnKit/Cloud/ZarnAILocalizedText.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCapabilities.hpp"
#include "ZarnKit/Cloud/ZarnAIModelModalities.hpp"
#include "ZarnKit/Cloud/ZarnAIModelPerformance.hpp"
#include "ZarnKit/Cloud/ZarnAIModelPricing.hpp"
#include "ZarnKit/Cloud/ZarnAIRamFit.hpp"

// One model entry of the AI model catalog.
struct ZarnAIModelSpec {
    std::string id;
    std::string providerId;
    std::string apiModelId;
    std::vector<std::string> aliases;
    std::string displayName;
    std::string family;
    std::string vendor;
    std::string tier;
    std::string deployment;
    std::string status;
    std::optional<std::string> releaseDate;
    std::optional<std::string> knowledgeCutoff;
    std::optional<std::string> license;
    // The initialisers give a default-constructed spec defined numbers and flags; without them
    // these members would hold indeterminate values.
    std::int64_t contextWindow = 0;
    std::int64_t maxOutputTokens = 0;
    std::int64_t defaultMaxOutputTokens = 0;
    double defaultTemperature = 0;
    bool supportsTemperature = false;
    bool usesMaxCompletionTokens = false;
    ZarnAIModelModalities modalities;
    ZarnAIModelCapabilities capabilities;
    std::vector<std::string> reasoningEffortLevels;
    std::optional<ZarnAIModelPricing> pricing;
    std::optional<ZarnAIModelPerformance> performance;
    std::optional<ZarnAILocalModelSpecs> localSpecs;
    std::vector<std::string> recommendedFor;
    std::vector<std::string> tags;
    std::int64_t sortOrder = 0;
    ZarnAILocalizedText summary;
    ZarnAILocalizedList strengths;
    ZarnAILocalizedList limitations;

    static constexpr double defaultMinimumRamGB = 8;
    // A plain multiplier, not a GB figure like the constant above.
    static constexpr double recommendedRamFactor = 1.5;

    // The deployment, lower-cased and untrimmed, is "local".
    bool isLocal() const;
    // Cloud unless local with local specs; the recommended memory is tested first.
    ZarnAIRamFit ramFit(double hostRamGB) const;

    static ZarnAIModelSpec fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    // The tuple holds const references, not copies, so it must not outlive the spec. Tuples
    // compare element by element in this order, and a member missing from the list is invisible to
    // whatever works through fields(). The deduced return type needs the body here in the header.
    auto fields() const {
        return std::tie(id, providerId, apiModelId, aliases, displayName, family, vendor, tier, deployment, status,
                        releaseDate, knowledgeCutoff, license, contextWindow, maxOutputTokens, defaultMaxOutputTokens,
                        defaultTemperature, supportsTemperature, usesMaxCompletionTokens, modalities, capabilities,
                        reasoningEffortLevels, pricing, performance, localSpecs, recommendedFor, tags, sortOrder,
                        summary, strengths, limitations);
    }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIModelSpec)
};
ZARN_AI_CATALOG_HASH(ZarnAIModelSpec)
