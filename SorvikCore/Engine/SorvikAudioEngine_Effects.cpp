/*
 * Swaps the one hosted effect on the master path. Playback stops, the current effect leaves the
 * graph, and the replacement is instantiated on a worker thread. Its result returns through the
 * main executor, where it is installed and published only if no later call has come in between.
 */
#include "SorvikCore/Engine/SorvikAudioEngine.hpp"

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "SorvikCore/Engine/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/LiveEffectProcessor.hpp"
#include "SorvikCore/Engine/LiveGraphRenderer.hpp"

void SorvikAudioEngine::loadMasterAUv3Effect(const std::optional<AUv3EffectInfo>& info, EffectLoadCompletion completion) {
    ensureMasterGraph();
    if (isPlaying_) {
        stopAllPlayers();
        isPlaying_ = false;
        meterBox_->resetPlaybackMeters();
    }
    // Unloads take a new number too, so a result still on its way from an earlier load fails the
    // comparison below and is dropped without calling its completion.
    const std::uint64_t generation = ++effectLoadGeneration_;
    if (activeEffect_ || activeAUv3Info_) {
        activeEffect_.reset();
        activeAUv3Info_.reset();
        publishGraph();
    }
    if (!info) {
        if (completion) {
            completion(nullptr);
        }
        return;
    }
    // One instantiation at a time: a newer load waits for the older one, whose result is dropped.
    if (effectLoader_.joinable()) {
        effectLoader_.join();
    }
    const double rate = renderer_->sampleRate();
    std::weak_ptr<SorvikAudioEngine*> engine = alive_;
    effectLoader_ = std::jthread([engine, info = *info, rate, generation, completion = std::move(completion)] {
        std::shared_ptr<LiveEffectProcessor> effect;
        std::exception_ptr failure;
        try {
            effect = AUv3PluginScanner::instantiateEffect(info, rate, LiveGraphRenderer::blockFrames);
        } catch (...) {
            // An exception escaping the thread would terminate the program, so it travels to the
            // completion as a pointer.
            failure = std::current_exception();
        }
        ZarnMainExecutor::shared()->post([engine, info, generation, effect, failure, completion] {
            const auto self = engine.lock();
            if (!self || (*self)->effectLoadGeneration_ != generation) {
                return;
            }
            if (effect) {
                (*self)->activeEffect_ = effect;
                (*self)->activeAUv3Info_ = info;
                (*self)->publishGraph();
            }
            if (completion) {
                completion(failure);
            }
        });
    });
}
