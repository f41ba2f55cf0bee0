// The live engine as the studio's transport drives it, on the real-time null device: the main
// thread (standing in for the GUI thread) presses play and then ticks at 60 Hz as the transport
// does. bench/compare-live-play runs it beside ffprobe.
//   bench_live_play open <file>            one file's open and probe, in ms (the mean of 20)
//   bench_live_play start <file> <clips>   the file tiled into that many clips on one track:
//                                          play, a seek while playing and a resume after pause
//   bench_live_play loop <passes> <seconds> <files>
//                                          a loop of a project of one track per file, a pass
//                                          that long, clips of 1.5 s every 2 s on each track, the
//                                          first effect found ("MDA Delay" first) on the master
// Each prints `name value` lines.
#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/DSP/FFmpegAudioInput.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status (Threads, VmRSS in KiB).
long statusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
        }
    }
    return -1;
}

SorvikProject projectOf(std::vector<AudioTrack> tracks) {
    const auto now = std::chrono::system_clock::now();
    return SorvikProject(ZarnUUID::random(), "bench", 48000, std::move(tracks), {}, MasteringChainSettings::bypass(),
                         SilenceDetectionConfig(-45, 0.6, 0.12, 0.25), now, now);
}

AudioClip clipOf(const std::string& path, double sourceStart, double duration, double timelineStart) {
    return AudioClip(ZarnUUID::random(), "clip", path, sourceStart, duration, std::nullopt, timelineStart, 0, 0, 0, 1, 0);
}

AudioTrack trackOf(std::vector<AudioClip> clips) {
    return AudioTrack(ZarnUUID::random(), "track", 1, 0, false, false, false, SorvikTrackColor::coral, std::move(clips));
}

std::shared_ptr<NullAudioDevice> realTimeDevice() {
    return std::shared_ptr<NullAudioDevice>(NullAudioDevice::realTime({{48000, 2}, {48000, 1}, 512}));
}

// The transport's view of one press: the hold of the call, the time until the device renders
// sound, and the peaks of threads and memory while the start is prepared and plays.
struct Press {
    double holdMilliseconds = 0;
    double firstFrameMilliseconds = -1;
    double longestTickMilliseconds = 0;
    long peakThreads = 0;
    long peakResidentKiB = 0;
};

Press press(SorvikAudioEngine& engine, const SorvikProject& project, double from, std::chrono::milliseconds watch) {
    Press result;
    // The meters rest before the press, so their first rise is the first sound.
    engine.currentMeters();
    const auto start = Clock::now();
    engine.play(project, from);
    result.holdMilliseconds = millisecondsSince(start);
    // Watched from the return on, however long the press held the thread.
    auto nextTick = Clock::now();
    const auto watchEnd = nextTick + watch;
    while (Clock::now() < watchEnd) {
        nextTick += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextTick);
        const auto tick = Clock::now();
        engine.updateLoop(project, false);
        engine.currentPlaybackTime();
        engine.hasReachedPlaybackEnd();
        const AudioMeterSnapshot meters = engine.currentMeters();
        result.longestTickMilliseconds = std::max(result.longestTickMilliseconds, millisecondsSince(tick));
        if (result.firstFrameMilliseconds < 0 && meters.leftPeakDB > -90) {
            result.firstFrameMilliseconds = millisecondsSince(start);
        }
        result.peakThreads = std::max(result.peakThreads, statusField("Threads"));
        result.peakResidentKiB = std::max(result.peakResidentKiB, statusField("VmRSS"));
    }
    return result;
}

void print(const std::string& name, const Press& value) {
    std::printf("%s_hold_ms %.2f\n%s_first_frame_ms %.1f\n%s_longest_tick_ms %.2f\n%s_peak_threads %ld\n"
                "%s_peak_rss_mib %.1f\n",
                name.c_str(), value.holdMilliseconds, name.c_str(), value.firstFrameMilliseconds, name.c_str(),
                value.longestTickMilliseconds, name.c_str(), value.peakThreads, name.c_str(),
                static_cast<double>(value.peakResidentKiB) / 1024.0);
}

int openFile(const std::string& path) {
    constexpr int rounds = 20;
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        FFmpegAudioInput input(path);
        total += millisecondsSince(start);
    }
    std::printf("open_ms %.2f\n", total / rounds);
    return 0;
}

int startClips(const std::string& path, int clips) {
    // The file's first ten minutes tiled into `clips` clips, back to back.
    const double span = 600.0 / clips;
    std::vector<AudioClip> tiled;
    for (int index = 0; index < clips; ++index) {
        tiled.push_back(clipOf(path, index * span, span, index * span));
    }
    const SorvikProject project = projectOf({trackOf(std::move(tiled))});
    std::printf("clips %d\nthreads_before %ld\nrss_before_mib %.1f\n", clips, statusField("Threads"),
                static_cast<double>(statusField("VmRSS")) / 1024.0);
    SorvikAudioEngine engine(realTimeDevice());
    print("play", press(engine, project, 0, 3s));
    // A seek while playing, then a pause and a resume.
    print("seek", press(engine, project, 420, 3s));
    engine.stopPlayback();
    std::this_thread::sleep_for(200ms);
    print("resume", press(engine, project, 425, 3s));
    engine.stopPlayback();
    return 0;
}

int loop(int passes, double passSeconds, const std::vector<std::string>& files) {
    auto executor = std::make_shared<ZarnManualExecutor>();
    ZarnMainExecutor::setShared(executor);
    SorvikAudioEngine engine(realTimeDevice());
    const auto effects = AUv3PluginScanner::scanInstalledEffects();
    auto effect = std::find_if(effects.begin(), effects.end(), [](const auto& info) { return info.name == "MDA Delay"; });
    if (effect == effects.end()) {
        effect = effects.begin();
    }
    if (effect != effects.end()) {
        bool loaded = false;
        engine.loadMasterAUv3Effect(*effect, [&](std::exception_ptr) { loaded = true; });
        for (int attempt = 0; attempt < 10000 && !loaded; ++attempt) {
            executor->runPending();
            std::this_thread::sleep_for(1ms);
        }
        std::printf("effect %s\n", loaded ? effect->name.c_str() : "none (did not load)");
    } else {
        std::printf("effect none found\n");
    }
    // One track per file, its clips taken from different places of the file.
    std::vector<AudioTrack> tracks;
    for (std::size_t index = 0; index < files.size(); ++index) {
        std::vector<AudioClip> clips;
        for (double at = 0; at + 1.5 <= passSeconds; at += 2.0) {
            clips.push_back(clipOf(files[index], std::fmod(at * 0.37 + 0.1 * index, 1.4), 1.5, at + 0.05 * index));
        }
        tracks.push_back(trackOf(std::move(clips)));
    }
    const SorvikProject project = projectOf(std::move(tracks));
    engine.play(project, 0);
    int wraps = 0;
    double previous = 0;
    double longestTick = 0;
    long firstPassKiB = 0;
    auto nextTick = Clock::now();
    while (wraps < passes) {
        nextTick += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextTick);
        const auto tick = Clock::now();
        engine.updateLoop(project, true);
        const double position = engine.currentPlaybackTime();
        engine.currentMeters();
        executor->runPending();
        longestTick = std::max(longestTick, millisecondsSince(tick));
        if (position + 0.5 < previous) {
            ++wraps;
            const long resident = statusField("VmRSS");
            firstPassKiB = wraps == 1 ? resident : firstPassKiB;
            std::printf("pass %d rss_mib %.1f threads %ld\n", wraps, static_cast<double>(resident) / 1024.0,
                        statusField("Threads"));
        }
        previous = position;
    }
    const long lastKiB = statusField("VmRSS");
    std::printf("loop_first_pass_rss_mib %.1f\nloop_last_pass_rss_mib %.1f\nloop_growth_mib %.1f\nloop_longest_tick_ms %.2f\n",
                static_cast<double>(firstPassKiB) / 1024.0, static_cast<double>(lastKiB) / 1024.0,
                static_cast<double>(lastKiB - firstPassKiB) / 1024.0, longestTick);
    engine.stopPlayback();
    engine.tearDown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Line by line, so a long loop shows its passes as they go.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (arguments.size() == 2 && arguments[0] == "open") {
            return openFile(arguments[1]);
        }
        if (arguments.size() == 3 && arguments[0] == "start") {
            return startClips(arguments[1], std::stoi(arguments[2]));
        }
        if (arguments.size() >= 4 && arguments[0] == "loop") {
            return loop(std::stoi(arguments[1]), std::stod(arguments[2]), {arguments.begin() + 3, arguments.end()});
        }
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    std::cerr << "usage: bench_live_play open FILE | start FILE CLIPS | loop PASSES SECONDS FILE...\n";
    return 2;
}
