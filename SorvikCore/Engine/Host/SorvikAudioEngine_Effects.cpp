#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"
#include "SorvikCore/Engine/Live/LiveGraphRenderer.hpp"

void SorvikAudioEngine::loadMasterAUv3Effect(const std::optional<AUv3EffectInfo>& info, EffectLoadCompletion completion) {
    try {
        ensureMasterGraph();
    } catch (const SorvikAudioEngineError&) {
        // No device, no rate to make the effect at: the selection fails like a load.
        if (completion) {
            completion(std::current_exception());
        }
        return;
    }
    // Every load ends a running playback, and nothing resumes it: the caller plays again.
    if (isPlaying_) {
        stopPlayback();
    }
    const std::uint64_t generation = ++effectLoadGeneration_;
    if (activeEffect_ || activeAUv3Info_) {
        activeEffect_.reset();
        activeAUv3Info_.reset();
        publishGraph();
    }
    queuedEffectLoad_.reset();
    if (!info) {
        if (completion) {
            completion(nullptr);
        }
        return;
    }
    EffectLoad load{*info, std::move(completion), generation};
    // The main thread never waits on a plugin: the running load ends on its own, then this one starts.
    if (isEffectLoading_) {
        queuedEffectLoad_ = std::move(load);
        return;
    }
    startEffectLoad(std::move(load));
}

void SorvikAudioEngine::setEffectFactory(EffectFactory factory) {
    effectFactory_ = std::move(factory);
}

void SorvikAudioEngine::startEffectLoad(EffectLoad load) {
    isEffectLoading_ = true;
    // The previous loader handed everything over before its end was seen here: it only returns.
    if (effectLoader_.joinable()) {
        effectLoader_.join();
    }
    EffectFactory factory = effectFactory_ ? effectFactory_ : EffectFactory(&AUv3PluginScanner::instantiateEffect);
    effectLoader_ = std::jthread([engine = std::weak_ptr(alive_), executor = ZarnMainExecutor::shared(),
                                  factory = std::move(factory), rate = renderer_->sampleRate(),
                                  load = std::move(load)]() mutable {
        std::shared_ptr<LiveEffectProcessor> effect;
        std::exception_ptr failure;
        try {
            effect = factory(load.info, rate, LiveGraphRenderer::blockFrames);
        } catch (...) {
            failure = std::current_exception();
        }
        executor->post([engine, load = std::move(load), effect = std::move(effect), failure]() mutable {
            if (const auto self = engine.lock()) {
                (*self)->finishEffectLoad(std::move(load), std::move(effect), failure);
            }
        });
    });
}

void SorvikAudioEngine::finishEffectLoad(EffectLoad load, std::shared_ptr<LiveEffectProcessor> effect,
                                         std::exception_ptr failure) {
    isEffectLoading_ = false;
    if (queuedEffectLoad_) {
        EffectLoad next = std::move(*queuedEffectLoad_);
        queuedEffectLoad_.reset();
        startEffectLoad(std::move(next));
    }
    if (load.generation != effectLoadGeneration_) {
        return;
    }
    if (effect) {
        activeEffect_ = std::move(effect);
        activeAUv3Info_ = load.info;
        publishGraph();
    }
    if (load.completion) {
        load.completion(failure);
    }
}
