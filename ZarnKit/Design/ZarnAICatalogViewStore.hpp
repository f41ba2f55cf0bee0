/*
 * Gives the settings card a narrow view of the model catalog. The adapter caches nothing: reads
 * and refreshes go straight to the store it refers to, and the store's three change signals are
 * folded into one `changed`. A listener therefore learns that something moved but not what, and
 * has to read the accessors again.
 */
#pragma once

#include <functional>
#include <vector>

#include "Platform/Observation/ZarnSignal.hpp"
#include "ZarnKit/Cloud/ZarnAIDiscoveredLocalModel.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogStore.hpp"

// What the AI settings card reads of the model catalog store and calls on it: the real store
// through ZarnAICatalogViewStoreAdapter, a fake in tests. Main thread only.
class ZarnAICatalogViewStore {
public:
    virtual ~ZarnAICatalogViewStore() = default;
    ZarnSignal<> changed;
    virtual const ZarnAIModelCatalogDocument& document() const = 0;
    virtual const std::vector<ZarnAIDiscoveredLocalModel>& discoveredLocalModels() const = 0;
    virtual bool isSyncing() const = 0;
    virtual void refresh(bool force, bool discoverLocal) = 0;
};

class ZarnAICatalogViewStoreAdapter final : public ZarnAICatalogViewStore {
public:
    explicit ZarnAICatalogViewStoreAdapter(ZarnAIModelCatalogStore& store) : store_(store) {
        connections_[0] = store_.documentChanged.connect([this](const auto&) { changed.emit(); });
        connections_[1] = store_.discoveredLocalModelsChanged.connect([this](const auto&) { changed.emit(); });
        connections_[2] = store_.isSyncingChanged.connect([this](const auto&) { changed.emit(); });
    }
    // The handlers capture `this`, so they must be disconnected before the adapter goes away. This
    // also means the store has to outlive the adapter, since it is used here.
    ~ZarnAICatalogViewStoreAdapter() override {
        store_.documentChanged.disconnect(connections_[0]);
        store_.discoveredLocalModelsChanged.disconnect(connections_[1]);
        store_.isSyncingChanged.disconnect(connections_[2]);
    }
    const ZarnAIModelCatalogDocument& document() const override { return store_.document(); }
    const std::vector<ZarnAIDiscoveredLocalModel>& discoveredLocalModels() const override {
        return store_.discoveredLocalModels();
    }
    bool isSyncing() const override { return store_.isSyncing(); }
    void refresh(bool force, bool discoverLocal) override { store_.refresh(force, discoverLocal); }

private:
    ZarnAIModelCatalogStore& store_;
    // Each id is valid for the signal that issued it, in constructor order: document, local
    // models, syncing.
    std::uint64_t connections_[3] = {};
};
