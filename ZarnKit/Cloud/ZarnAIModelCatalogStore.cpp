/*
 * Keeps the current catalog, its sync record and the discovered local models, and signals each
 * change. refresh starts one worker thread that asks the registry for the current catalog, then
 * for a synced one, then optionally for local models, and posts each result to the main executor,
 * where the setters apply it. isSyncing_ keeps two refreshes from overlapping, and alive_ turns
 * work still queued at destruction into a no-op.
 */
#include "ZarnKit/Cloud/ZarnAIModelCatalogStore.hpp"

ZarnAIModelCatalogStore::ZarnAIModelCatalogStore(std::shared_ptr<ZarnAIModelRegistry> registry,
                                                 std::shared_ptr<ZarnMainExecutor> executor)
    : registry_(std::move(registry)),
      executor_(std::move(executor)),
      document_(ZarnAIModelRegistry::loadBundledFallback()),
      meta_{std::nullopt, std::nullopt, std::nullopt, std::string(ZarnAIModelRegistry::defaultCatalogURL),
            std::nullopt, ZarnAICatalogOrigin::bundled} {}

ZarnAIModelCatalogStore::~ZarnAIModelCatalogStore() {
    // Dropping the token before the join makes queued work find an expired weak_ptr and skip the
    // store. The join then waits for the worker, however long its registry calls take.
    alive_.reset();
    if (worker_.joinable()) worker_.join();
}

ZarnAIModelCatalogStore& ZarnAIModelCatalogStore::shared() {
    // No executor of its own: it outlives any one main executor (tests swap theirs in and out).
    static ZarnAIModelCatalogStore store(ZarnAIModelRegistry::shared(), nullptr);
    return store;
}

// As in the other setters, the value is stored before the signal, so a listener that reads the
// store sees the new one. The signal goes out even when the value is unchanged.
void ZarnAIModelCatalogStore::setDocument(ZarnAIModelCatalogDocument document) {
    document_ = std::move(document);
    documentChanged.emit(document_);
}

void ZarnAIModelCatalogStore::setMeta(ZarnAIModelSyncMeta meta) {
    meta_ = std::move(meta);
    metaChanged.emit(meta_);
}

void ZarnAIModelCatalogStore::setDiscoveredLocalModels(std::vector<ZarnAIDiscoveredLocalModel> models) {
    discoveredLocalModels_ = std::move(models);
    discoveredLocalModelsChanged.emit(discoveredLocalModels_);
}

void ZarnAIModelCatalogStore::setIsSyncing(bool syncing) {
    isSyncing_ = syncing;
    isSyncingChanged.emit(isSyncing_);
}

void ZarnAIModelCatalogStore::refresh(bool force, bool discoverLocal, std::function<void()> completion) {
    // A call during a running refresh ends here, and its completion is not called.
    if (isSyncing_) return;
    setIsSyncing(true);
    // The previous worker has posted its last step; it is at most finishing its return.
    if (worker_.joinable()) worker_.join();
    // The worker touches no member: it reaches the store only through work posted to the main
    // executor, which does nothing once the store is gone.
    auto onMain = [this, executor = executor_ ? executor_ : ZarnMainExecutor::shared(),
                   alive = std::weak_ptr<Alive>(alive_)](std::function<void(ZarnAIModelCatalogStore&)> work) {
        // The token is tested when the work runs, not when it is posted, as the store may be
        // destroyed in between.
        executor->post([this, alive, work = std::move(work)] {
            if (alive.lock()) work(*this);
        });
    };
    worker_ = std::thread([onMain, registry = registry_, force, discoverLocal, completion = std::move(completion)] {
        auto loaded = registry->loadCurrent();
        onMain([loaded = std::move(loaded)](ZarnAIModelCatalogStore& store) {
            // Document before meta: a metaChanged listener already finds the matching document,
            // while a documentChanged listener still sees the previous meta.
            store.setDocument(loaded.document);
            store.setMeta(loaded.meta);
        });
        auto synced = registry->syncIfNeeded(force);
        onMain([synced = std::move(synced)](ZarnAIModelCatalogStore& store) {
            store.setDocument(synced.document);
            store.setMeta(synced.meta);
        });
        if (discoverLocal) {
            auto models = registry->discoverLocalModels(ollamaBaseURL, lmStudioBaseURL);
            onMain([models = std::move(models)](ZarnAIModelCatalogStore& store) {
                store.setDiscoveredLocalModels(models);
            });
        }
        onMain([completion](ZarnAIModelCatalogStore& store) {
            // The flag is cleared before completion runs, so completion may itself call refresh
            // without being turned away.
            store.setIsSyncing(false);
            if (completion) completion();
        });
    });
}
