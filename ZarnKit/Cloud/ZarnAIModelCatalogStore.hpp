#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Observation/ZarnSignal.hpp"
#include "ZarnKit/Cloud/ZarnAIDiscoveredLocalModel.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Cloud/ZarnAIModelRegistry.hpp"
#include "ZarnKit/Cloud/ZarnAIModelSyncMeta.hpp"

// The observable AI model catalog for views. Lives on the main executor: read, assign and
// refresh it there. A refresh runs the registry's work on a worker thread and assigns each
// step's result back on the main executor; only one refresh runs at a time.
class ZarnAIModelCatalogStore {
public:
    static constexpr std::string_view ollamaBaseURL = "http://127.0.0.1:11434";
    static constexpr std::string_view lmStudioBaseURL = "http://127.0.0.1:1234/v1";

    // Shows the packaged catalog with a bundled meta at once; touches neither cache nor network.
    explicit ZarnAIModelCatalogStore(std::shared_ptr<ZarnAIModelRegistry> registry,
                                     std::shared_ptr<ZarnMainExecutor> executor = ZarnMainExecutor::shared());
    // Waits for a running refresh's worker; its later steps are dropped.
    ~ZarnAIModelCatalogStore();
    ZarnAIModelCatalogStore(const ZarnAIModelCatalogStore&) = delete;
    ZarnAIModelCatalogStore& operator=(const ZarnAIModelCatalogStore&) = delete;

    // The process-wide store on the shared registry. A null executor, as here, means the main
    // executor current when a refresh starts.
    static ZarnAIModelCatalogStore& shared();

    const ZarnAIModelCatalogDocument& document() const { return document_; }
    const ZarnAIModelSyncMeta& meta() const { return meta_; }
    const std::vector<ZarnAIDiscoveredLocalModel>& discoveredLocalModels() const { return discoveredLocalModels_; }
    bool isSyncing() const { return isSyncing_; }

    // Every assignment emits, also of an equal value.
    void setDocument(ZarnAIModelCatalogDocument document);
    void setMeta(ZarnAIModelSyncMeta meta);
    void setDiscoveredLocalModels(std::vector<ZarnAIDiscoveredLocalModel> models);
    void setIsSyncing(bool syncing);

    ZarnSignal<ZarnAIModelCatalogDocument> documentChanged;
    ZarnSignal<ZarnAIModelSyncMeta> metaChanged;
    ZarnSignal<std::vector<ZarnAIDiscoveredLocalModel>> discoveredLocalModelsChanged;
    ZarnSignal<bool> isSyncingChanged;

    // Publishes the loaded catalog, then the synced one, then (with `discoverLocal`) the models
    // of the local servers, and ends with isSyncing false, then `completion`. A call while a
    // refresh runs does nothing (its completion never runs). Returns at once.
    void refresh(bool force, bool discoverLocal, std::function<void()> completion = {});

private:
    struct Alive {};

    std::shared_ptr<ZarnAIModelRegistry> registry_;
    std::shared_ptr<ZarnMainExecutor> executor_;
    ZarnAIModelCatalogDocument document_;
    ZarnAIModelSyncMeta meta_;
    std::vector<ZarnAIDiscoveredLocalModel> discoveredLocalModels_;
    bool isSyncing_ = false;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    std::thread worker_;
};
