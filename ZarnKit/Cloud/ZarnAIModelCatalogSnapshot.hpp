#pragma once

#include <vector>

#include "ZarnKit/Cloud/ZarnAIDiscoveredLocalModel.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Cloud/ZarnAIModelSyncMeta.hpp"

// The catalog, its sync record and the discovered local models together, for callers.
struct ZarnAIModelCatalogSnapshot {
    ZarnAIModelCatalogDocument document;
    ZarnAIModelSyncMeta meta;
    std::vector<ZarnAIDiscoveredLocalModel> discoveredLocalModels;

    friend bool operator==(const ZarnAIModelCatalogSnapshot&, const ZarnAIModelCatalogSnapshot&) = default;
};
