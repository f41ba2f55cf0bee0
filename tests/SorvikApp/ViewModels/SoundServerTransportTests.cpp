// The studio's transport through a real sound server: run by
// tests/SorvikCore/run-with-sound-server.sh (CTest's SoundServerTransportSession), which starts a
// private PulseAudio with a null sink; skipped without it. What the server plays is read from the
// sink's monitor, and every run of exact zeros while the transport plays counts as a gap.
#include "StudioTestRig.hpp"

#include <algorithm>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Support/SoundServerMonitor.hpp"
#include "SorvikCore/Engine/AUv3PluginScanner.hpp"

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::SoundServerMonitor;
using sorvik::test::StudioRig;

namespace {

std::optional<AUv3EffectInfo> installedEffect(const std::string& name) {
    for (const AUv3EffectInfo& info : AUv3PluginScanner::scanInstalledEffects()) {
        if (AUv3PluginScanner::pluginURI(info) == "http://drobilla.net/plugins/mda/" + name) return info;
    }
    return std::nullopt;
}

} // namespace

TEST(SoundServerTransport, PlaybackGoesOnAcrossWrapsSeeksAndEffectChanges) {
    if (!SoundServerMonitor::isAvailable()) GTEST_SKIP() << "needs the private sound server of run-with-sound-server.sh";
    const auto overdrive = installedEffect("Overdrive");
    const auto degrade = installedEffect("Degrade");
    ASSERT_TRUE(overdrive && degrade) << "mda-lv2 is installed by scripts/install-deps";

    using Action = std::function<void(SorvikStudioViewModel&)>;
    struct Scenario {
        const char* name;
        double toneSeconds;
        bool loops;
        double runSeconds;
        std::vector<std::pair<double, Action>> steps; // seconds after play
        bool hostsEffects = false;
    };
    const auto select = [](const std::optional<AUv3EffectInfo>& effect) {
        return [effect](SorvikStudioViewModel& model) { model.selectMasterAUv3Effect(effect); };
    };
    const auto seek = [](double to) { return [to](SorvikStudioViewModel& model) { model.seek(to); }; };
    // Quick switching: load one, change to the other, bypass, and again.
    std::vector<std::pair<double, Action>> switching;
    for (int turn = 0; turn < 12; ++turn) {
        switching.emplace_back(0.6 + 0.2 * turn, select(turn % 3 == 0 ? overdrive : turn % 3 == 1 ? degrade : std::nullopt));
    }
    const Scenario scenarios[] = {
        {"loop wraps", 0.6, true, 4, {}},
        {"seeks", 8, false, 3.5, {{0.8, seek(5)}, {1.6, seek(1)}, {2.4, seek(6.5)}}},
        {"effect loads, changes and bypasses", 8, false, 3.4, switching, true},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        StudioRig rig;
        rig.device.reset(); // the engine opens the default device: the private server
        const auto tone = rig.writeTone("tone.wav", scenario.toneSeconds);
        rig.writeAutosave(projectWithTracks({{clipOver(tone, scenario.toneSeconds, 0)}}));
        auto& model = rig.start();
        rig.settle();
        model.isLooping.set(scenario.loops);

        SoundServerMonitor monitor;
        model.play();
        ASSERT_TRUE(model.isPlaying.get());
        // The test thread is the main thread: the executor's clock follows the real one.
        const auto started = std::chrono::steady_clock::now();
        auto last = started;
        std::size_t next = 0;
        int wraps = 0;
        double previousPlayhead = 0;
        bool hostedAnEffect = false;
        while (true) {
            const auto now = std::chrono::steady_clock::now();
            const double elapsed = std::chrono::duration<double>(now - started).count();
            if (elapsed >= scenario.runSeconds) break;
            rig.executor->advance(now - last);
            last = now;
            rig.settle();
            while (next < scenario.steps.size() && scenario.steps[next].first <= elapsed) scenario.steps[next++].second(model);
            const double playhead = model.playheadTime.get();
            wraps += playhead < previousPlayhead - 0.3 ? 1 : 0;
            hostedAnEffect = hostedAnEffect || model.activeAUv3Effect.get().has_value();
            previousPlayhead = playhead;
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(model.isPlaying.get());
        model.stop();
        std::this_thread::sleep_for(300ms);
        const std::vector<std::size_t> runs = sorvik::test::silentRuns(monitor.stop());
        if (scenario.loops) {
            EXPECT_GE(wraps, 3) << "the playhead went back once per pass";
        }
        EXPECT_EQ(hostedAnEffect, scenario.hostsEffects);

        const std::size_t longest = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
        const auto gaps = std::count_if(runs.begin(), runs.end(), [](std::size_t run) { return run > 480; });
        std::printf("%s: longest run of exact zeros %.1f ms, %td gaps over 10 ms\n", scenario.name,
                    1000.0 * static_cast<double>(longest) / SoundServerMonitor::rate, gaps);
        EXPECT_LE(longest, static_cast<std::size_t>(0.05 * SoundServerMonitor::rate));
    }
}
