#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"
#include "ZarnKit/Cloud/ZarnAIModelSpec.hpp"

// A model that a local model server reported; never written to a file. `id` is its identity.
struct ZarnAIDiscoveredLocalModel {
    std::string id;
    std::string providerId;
    std::string apiModelId;
    std::string displayName;
    std::optional<std::int64_t> sizeBytes;
    std::optional<ZarnAIModelSpec> catalogMatch;

    auto fields() const { return std::tie(id, providerId, apiModelId, displayName, sizeBytes, catalogMatch); }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIDiscoveredLocalModel)
};
