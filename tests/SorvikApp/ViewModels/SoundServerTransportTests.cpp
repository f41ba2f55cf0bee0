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

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::SoundServerMonitor;
using sorvik::test::StudioRig;

TEST(SoundServerTransport, PlaybackGoesOnAcrossWrapsAndSeeks) {
    if (!SoundServerMonitor::isAvailable()) GTEST_SKIP() << "needs the private sound server of run-with-sound-server.sh";

    using Action = std::function<void(SorvikStudioViewModel&)>;
    struct Scenario {
        const char* name;
        double toneSeconds;
        bool loops;
        double runSeconds;
        std::vector<std::pair<double, Action>> steps; // seconds after play
    };
    const auto seek = [](double to) { return [to](SorvikStudioViewModel& model) { model.seek(to); }; };
    const Scenario scenarios[] = {
        {"loop wraps", 0.6, true, 4, {}},
        {"seeks", 8, false, 3.5, {{0.8, seek(5)}, {1.6, seek(1)}, {2.4, seek(6.5)}}},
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

        const std::size_t longest = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
        const auto gaps = std::count_if(runs.begin(), runs.end(), [](std::size_t run) { return run > 480; });
        std::printf("%s: longest run of exact zeros %.1f ms, %td gaps over 10 ms\n", scenario.name,
                    1000.0 * static_cast<double>(longest) / SoundServerMonitor::rate, gaps);
        EXPECT_LE(longest, static_cast<std::size_t>(0.05 * SoundServerMonitor::rate));
    }
}
