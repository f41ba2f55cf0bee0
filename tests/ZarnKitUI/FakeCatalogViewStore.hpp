/*
 * Stands in for the model catalog: the getters return whatever the test assigned, and changing a
 * field notifies nobody.
 */
#pragma once

#include <vector>

#include "ZarnKit/Design/ZarnAICatalogViewStore.hpp"

// A catalog store set by hand; refreshes are logged.
class FakeCatalogViewStore final : public ZarnAICatalogViewStore {
public:
    ZarnAIModelCatalogDocument documentValue;
    std::vector<ZarnAIDiscoveredLocalModel> discovered;
    bool syncing = false;
    // Each pair is (force, discoverLocal), in call order; a refresh leaves the document and
    // syncing untouched.
    std::vector<std::pair<bool, bool>> refreshes;

    const ZarnAIModelCatalogDocument& document() const override { return documentValue; }
    const std::vector<ZarnAIDiscoveredLocalModel>& discoveredLocalModels() const override { return discovered; }
    bool isSyncing() const override { return syncing; }
    void refresh(bool force, bool discoverLocal) override { refreshes.emplace_back(force, discoverLocal); }
};
