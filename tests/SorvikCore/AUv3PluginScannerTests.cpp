#include "LiveAudioTestFiles.hpp"
#include "Support/TestSupport.hpp"

#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr const char* delayURI = "http://drobilla.net/plugins/mda/Delay";

// Fills in just the names and a readable id such as "delay/alpha". The numeric codes are not set,
// so these entries suit sorting and stub factories, not the lookup of an installed plugin.
AUv3EffectInfo effect(std::string name, std::string manufacturer) {
    AUv3EffectInfo info;
    info.name = std::move(name);
    info.manufacturerName = std::move(manufacturer);
    info.id = info.name + "/" + info.manufacturerName;
    return info;
}

// Joins both sort keys as "manufacturer:name", so a wrong order is readable in the failure output.
std::vector<std::string> namesOf(const std::vector<AUv3EffectInfo>& effects) {
    std::vector<std::string> names;
    for (const AUv3EffectInfo& info : effects) {
        names.push_back(info.manufacturerName + ":" + info.name);
    }
    return names;
}

} // namespace

TEST(AUv3PluginScanner, CodesAreFNV1aHashesOfThePluginAndAuthorURIs) {
    // The empty string yields the FNV-1a offset basis, since no byte is mixed in. The hash of
    // delayURI reappears as the middle part of the MDA Delay id in the next test.
    const std::pair<std::string, std::uint32_t> vectors[] = {
        {"", 2166136261u}, {"a", 3826002220u}, {"foobar", 3214735720u}, {delayURI, 2805681519u}};
    for (const auto& [text, hash] : vectors) {
        EXPECT_EQ(AUv3PluginScanner::fnv1a(text), hash) << text;
    }
    AUv3EffectInfo info;
    info.typeCode = 1;
    info.subTypeCode = 2;
    info.manufacturerCode = 3;
    EXPECT_EQ(AUv3EffectInfo::identifier(1, 2, 3), "1-2-3");
    EXPECT_EQ(AUv3PluginScanner::componentDescription(info), (AUv3PluginScanner::ComponentDescription{1, 2, 3, 0, 0}));
    EXPECT_EQ(AUv3PluginScanner::effectTypeCode, 1635083896u);
}

TEST(AUv3PluginScanner, ListsTheInstalledStereoEffectsOnceEachInOrder) {
    const std::vector<AUv3EffectInfo> effects = AUv3PluginScanner::scanInstalledEffects();
    const auto delay = std::find_if(effects.begin(), effects.end(), [](const auto& info) { return info.name == "MDA Delay"; });
    // Has to be an ASSERT, because the following lines dereference the iterator.
    ASSERT_NE(delay, effects.end()) << "mda-lv2 is installed by scripts/install-deps";
    // Stable across runs: the codes come from the URIs alone.
    EXPECT_EQ(delay->id, "1635083896-2805681519-987038868");
    EXPECT_EQ(delay->manufacturerName, "David Robillard");
    EXPECT_EQ(delay->versionString, "2.0");
    // A hash cannot be turned back into its URI, so this checks that a listed entry can still be
    // traced to its plugin.
    EXPECT_EQ(AUv3PluginScanner::pluginURI(*delay), std::optional<std::string>(delayURI));

    std::set<std::string> ids;
    for (const AUv3EffectInfo& info : effects) {
        // insert reports false for an id already in the set, which is how a plugin listed twice is
        // caught.
        EXPECT_TRUE(ids.insert(info.id).second) << info.id;
        EXPECT_EQ(info.typeCode, AUv3PluginScanner::effectTypeCode);
        EXPECT_EQ(info.id, AUv3EffectInfo::identifier(info.typeCode, info.subTypeCode, info.manufacturerCode));
        EXPECT_FALSE(info.isSandboxSafe);
        // Instruments have no audio input.
        EXPECT_NE(info.name, "MDA DX10");
    }
    EXPECT_TRUE(std::any_of(effects.begin(), effects.end(), [](const auto& info) { return info.name == "MDA Ambience"; }));
    // Compares whole vectors, so a second scan must give the same entries in the same order.
    EXPECT_EQ(AUv3PluginScanner::scanInstalledEffects(), effects);
}

// Letter case must not affect the order: by plain byte values "Zeta" would come before both
// "alpha" and "lv2". The predicate matches "LV2" exactly, so "lv2:a" stays among the ordinary
// manufacturers, while "LV2:x" goes last, even after "Zeta:c".
TEST(AUv3PluginScanner, SortsByManufacturerWithTheSystemsOwnLast) {
    std::vector<AUv3EffectInfo> effects{effect("b", "Zeta"),  effect("x", "LV2"),    effect("delay", "alpha"),
                                        effect("a", "lv2"),   effect("Chorus", "alpha"), effect("c", "Zeta")};
    AUv3PluginScanner::sortEffects(effects, [](const AUv3EffectInfo& info) { return info.manufacturerName == "LV2"; });
    EXPECT_EQ(namesOf(effects),
              (std::vector<std::string>{"alpha:Chorus", "alpha:delay", "lv2:a", "Zeta:b", "Zeta:c", "LV2:x"}));
}

namespace {

// Member order matters here. The clock must exist before the device, and the manual executor is
// installed as the shared one before the engine is constructed. The destructor body puts the
// previous executor back before the members are destroyed.
struct EffectRig {
    std::shared_ptr<ManualAudioClock> clock = std::make_shared<ManualAudioClock>();
    std::shared_ptr<NullAudioDevice> device = NullAudioDevice::manual({{48000, 2}, {48000, 1}, 512}, clock);
    std::shared_ptr<ZarnManualExecutor> executor = std::make_shared<ZarnManualExecutor>();
    std::shared_ptr<ZarnMainExecutor> previous = ZarnMainExecutor::setShared(executor);
    SorvikAudioEngine engine{device};
    ~EffectRig() { ZarnMainExecutor::setShared(previous); }

    // Starts a load and pumps the executor until its completion has run, for at most ten seconds.
    // A null result means success. Removing an effect completes inside the call itself, so the
    // loop is then skipped.
    std::exception_ptr load(const std::optional<AUv3EffectInfo>& info) {
        bool done = false;
        std::exception_ptr failure;
        engine.loadMasterAUv3Effect(info, [&](std::exception_ptr error) {
            done = true;
            failure = error;
        });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            executor->runPending();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(done);
        return failure;
    }

    // Plays the file as a single clip on one track and returns 12 * 4800 = 57600 frames, 1.2
    // seconds at 48 kHz, as interleaved stereo. Waiting for buffered audio before each render
    // keeps the hand-driven device from outrunning the engine.
    std::vector<float> playImpulse(const std::string& path) {
        const auto now = std::chrono::system_clock::now();
        const AudioTrack track(ZarnUUID::random(), "track", 1, 0, false, false, false, SorvikTrackColor::coral,
                               {AudioClip(ZarnUUID::random(), "clip", path, 0, 1, std::nullopt, 0, 0, 0, 0, 1, 0)});
        engine.play(SorvikProject(ZarnUUID::random(), "p", 48000, {track}, {}, MasteringChainSettings::bypass(),
                                  SilenceDetectionConfig(-45, 0.6, 0.12, 0.25), now, now),
                    0);
        std::vector<float> output;
        for (int step = 0; step < 12; ++step) {
            engine.waitForBufferedAudio(5s);
            device->render(4800, &output);
        }
        return output;
    }
};

} // namespace

TEST(AUv3PluginScanner, AHostedDelayAddsAnEchoAndRemovingItRestoresTheDrySignal) {
    const auto effects = AUv3PluginScanner::scanInstalledEffects();
    const auto delay = std::find_if(effects.begin(), effects.end(), [](const auto& info) { return info.name == "MDA Delay"; });
    ASSERT_NE(delay, effects.end());
    const auto path = sorvik::test::makeTemporaryDirectory("effect") / "impulse.wav";
    std::vector<float> impulse(48000 * 2, 0.0f);
    // Samples are interleaved, so frame 1000 occupies indices 2000 and 2001, one per channel.
    impulse[1000 * 2] = impulse[1000 * 2 + 1] = 0.8f;
    sorvik::test::writeFloatWAV(path, impulse, 2, 48000);
    // The impulse at source frame 1000 is expected 1680 frames later in the output, at frame 2680.
    const std::size_t impulseFrame = 1680 + 1000;

    EffectRig rig;
    const std::vector<float> dry = rig.playImpulse(path.string());
    EXPECT_FLOAT_EQ(dry[impulseFrame * 2], 0.8f);

    ASSERT_FALSE(rig.load(*delay));
    ASSERT_TRUE(rig.engine.activeAUv3Info());
    EXPECT_EQ(rig.engine.activeAUv3Info()->id, delay->id);
    const std::vector<float> wet = rig.playImpulse(path.string());
    // The direct sound, then silence, then the first echo on the left channel.
    std::size_t echo = 0;
    for (std::size_t frame = impulseFrame + 1; frame < wet.size() / 2; ++frame) {
        if (std::fabs(wet[frame * 2]) > 1e-3f) {
            echo = frame;
            break;
        }
    }
    EXPECT_NE(wet[impulseFrame * 2], 0.0f);
    // If no echo was found, echo is still 0 and this fails. The margin of 100 frames also keeps a
    // sample right next to the direct sound from passing as the echo.
    ASSERT_GT(echo, impulseFrame + 100);
    EXPECT_GT(std::fabs(wet[echo * 2]), 0.05f);
    for (std::size_t frame = 0; frame < impulseFrame; ++frame) {
        ASSERT_EQ(wet[frame * 2], 0.0f) << frame;
    }

    // Removing the effect while playing ends playback; played again, the signal is dry.
    EXPECT_TRUE(rig.engine.isPlaying());
    ASSERT_FALSE(rig.load(std::nullopt));
    EXPECT_FALSE(rig.engine.isPlaying());
    EXPECT_FALSE(rig.engine.activeAUv3Info());
    rig.device->render(48000); // the delay's tail would linger in a plugin still in the chain
    // The comparison is exact, so removal has to bring back the dry signal sample for sample.
    EXPECT_EQ(rig.playImpulse(path.string()), dry);
}

TEST(AUv3PluginScanner, AFailedInstantiationLeavesNoEffectHosted) {
    const auto effects = AUv3PluginScanner::scanInstalledEffects();
    ASSERT_FALSE(effects.empty());
    EffectRig rig;
    // A working effect is loaded first, so the final check shows that a failed load also clears
    // the effect hosted before it.
    ASSERT_FALSE(rig.load(effects.front()));
    AUv3EffectInfo missing = effects.front();
    missing.subTypeCode = 1;
    // The id is rebuilt from the changed code, because ids and codes must agree as they do in
    // scanned entries.
    missing.id = AUv3EffectInfo::identifier(missing.typeCode, missing.subTypeCode, missing.manufacturerCode);
    EXPECT_TRUE(rig.load(missing));
    EXPECT_FALSE(rig.engine.activeAUv3Info());
}

namespace {

struct SilentEffect final : LiveEffectProcessor {
    // Leaves both buffers as they are; these tests look at load order, not at sound.
    void process(float*, float*, std::size_t) noexcept override {}
};

// Makes silent effects; the one named `held` waits until released (at most two seconds).
struct HeldEffectFactory {
    explicit HeldEffectFactory(std::string held) : held(std::move(held)) {}
    std::string held;
    std::promise<void> release;
    // Initialised from `release`, which must therefore be declared first. A shared future can be
    // waited on repeatedly, so later calls for the held name pass at once after the release.
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> made;
    bool heldTooLong = false;

    SorvikAudioEngine::EffectFactory factory() {
        // The lambda captures `this`, so the factory object must outlive any load that may still
        // call it. The name is recorded under the lock, which is dropped before the wait so that
        // madeSoFar() does not block meanwhile. The time limit matters: were a load to block the
        // test's thread, `release` could never be set, and the timeout turns that deadlock into a
        // failed check.
        return [this](const AUv3EffectInfo& info, double, std::size_t) -> std::shared_ptr<LiveEffectProcessor> {
            {
                const std::lock_guard lock(mutex);
                made.push_back(info.name);
            }
            if (info.name == held && released.wait_for(2s) != std::future_status::ready) {
                const std::lock_guard lock(mutex);
                heldTooLong = true;
            }
            return std::make_shared<SilentEffect>();
        };
    }
    std::vector<std::string> madeSoFar() {
        const std::lock_guard lock(mutex);
        return made;
    }
};

} // namespace

// While "first" is held in the factory, "third" replaces the waiting "second". So "second" is
// never made, "first" is made but its completion is not called, and only "third" reports back and
// becomes active.
TEST(SorvikAudioEngineEffects, SelectionsDuringALoadReturnAtOnceAndOnlyTheNewestWaits) {
    EffectRig rig;
    HeldEffectFactory effects("first");
    rig.engine.setEffectFactory(effects.factory());
    std::vector<std::string> completed;
    const auto completion = [&](std::string name) {
        // The name is copied because the callback outlives the outer lambda's parameter;
        // `completed` is shared by reference.
        return [&completed, name](std::exception_ptr failure) { completed.push_back(failure ? name + " failed" : name); };
    };
    rig.engine.loadMasterAUv3Effect(effect("first", "T"), completion("first"));
    rig.engine.loadMasterAUv3Effect(effect("second", "T"), completion("second"));
    rig.engine.loadMasterAUv3Effect(effect("third", "T"), completion("third"));
    effects.release.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (completed.empty() && std::chrono::steady_clock::now() < deadline) {
        rig.executor->runPending();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(effects.heldTooLong) << "the main thread waited for the running load";
    EXPECT_EQ(effects.madeSoFar(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(completed, (std::vector<std::string>{"third"}));
    ASSERT_TRUE(rig.engine.activeAUv3Info());
    EXPECT_EQ(rig.engine.activeAUv3Info()->name, "third");
}

TEST(SorvikAudioEngineEffects, RemovingTheEffectDuringALoadAnswersAtOnceAndDropsTheLoads) {
    EffectRig rig;
    HeldEffectFactory effects("first");
    rig.engine.setEffectFactory(effects.factory());
    std::vector<std::string> completed;
    rig.engine.loadMasterAUv3Effect(effect("first", "T"), [&](std::exception_ptr) { completed.push_back("first"); });
    rig.engine.loadMasterAUv3Effect(effect("second", "T"), [&](std::exception_ptr) { completed.push_back("second"); });
    rig.engine.loadMasterAUv3Effect(std::nullopt, [&](std::exception_ptr) { completed.push_back("none"); });
    // Checked before the executor runs and before the release, so the removal must have called its
    // completion directly.
    EXPECT_EQ(completed, (std::vector<std::string>{"none"}));
    effects.release.set_value();
    // A selection after the removal still runs once the dropped load has ended.
    EXPECT_FALSE(rig.load(effect("later", "T")));
    EXPECT_FALSE(effects.heldTooLong);
    EXPECT_EQ(effects.madeSoFar(), (std::vector<std::string>{"first", "later"})) << "the waiting selection went too";
    // Pumping the executor for "later" gave the dropped loads their chance to report, and neither
    // may have done so.
    EXPECT_EQ(completed, (std::vector<std::string>{"none"}));
    ASSERT_TRUE(rig.engine.activeAUv3Info());
    EXPECT_EQ(rig.engine.activeAUv3Info()->name, "later");
}
