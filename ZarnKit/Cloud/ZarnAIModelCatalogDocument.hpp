#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"
#include "ZarnKit/Cloud/ZarnAIModelSpec.hpp"
#include "ZarnKit/Cloud/ZarnAIProviderSpec.hpp"

// The AI model catalog the maker publishes: providers and models in the publisher's order.
// Decoding is all or nothing: one malformed entry fails the whole document.
struct ZarnAIModelCatalogDocument {
    std::int64_t schemaVersion = 0;
    std::string catalogVersion;
    std::string updatedAt;
    std::int64_t ttlSeconds = 0;
    std::string source;
    std::vector<ZarnAIProviderSpec> providers;
    std::vector<ZarnAIModelSpec> models;

    // The first provider whose id is the same ignoring letter case; the argument is not trimmed.
    std::optional<ZarnAIProviderSpec> provider(std::string_view id) const;
    // The first model whose id, API model id or one of whose aliases equals the trimmed,
    // lower-cased argument (the catalog's own texts lower-cased, not trimmed).
    std::optional<ZarnAIModelSpec> model(std::string_view idOrAlias) const;
    // The models that pass every filter that is on, in document order. A text filter is off when
    // absent or empty, a flag when false.
    std::vector<ZarnAIModelSpec> filteredModels(const std::optional<std::string>& providerId,
                                                const std::optional<std::string>& deployment,
                                                const std::optional<std::string>& recommendedFor,
                                                bool requiringToolCalling, bool requiringVision) const;

    // UTF-8 JSON bytes; throws ZarnJSONError at the first fault, naming where it is.
    static ZarnAIModelCatalogDocument decode(std::string_view bytes);
    static ZarnAIModelCatalogDocument fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const { return std::tie(schemaVersion, catalogVersion, updatedAt, ttlSeconds, source, providers, models); }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIModelCatalogDocument)
};
