// The memory of the studio's analysis pass (measureTimeline with the background budget for kept
// sources) over a project left by editing: 208 clips of a 10-minute file and thirty 30-second
// 44.1 kHz mono cues, 67 tiny ones stacked at 0:30. Prints the resident memory before each pass,
// its highest reading during the pass (sampled every 2 ms), the threads at most and the time,
// with the heap set up as the studio sets it.
//
//   bench_mixdown_memory <folder for the fixtures> [passes] [--checksum] [--stacked-only]
//
// --checksum prints a checksum of the plain mix's samples too, to compare builds by;
// --stacked-only leaves only the 67 stacked clips, for what each open decoding costs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <malloc.h>

#include "EditedProjectFixture.hpp"
#include "Platform/Memory/ZarnHeap.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Render/TimelineMixdownStream.hpp"

namespace fs = std::filesystem;

namespace {

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder for the fixtures> [passes]\n", argv[0]);
        return 2;
    }
    // As the studio sets its heap up.
    ZarnHeap::keepFreedMemoryShort();
    const fs::path folder = argv[1];
    const int passes = argc > 2 && argv[2][0] != '-' ? std::max(1, std::atoi(argv[2])) : 3;
    const auto flag = [&](std::string_view name) {
        return std::find(argv + 2, argv + argc, name) != argv + argc;
    };
    try {
        SorvikProject project = bench::editedProject(bench::makeFixtures(folder), 7);
        if (flag("--stacked-only")) {
            project.tracks[0].clips.clear();
            std::erase_if(project.tracks[1].clips, [](const AudioClip& clip) { return clip.timelineStart != 30; });
        }
        if (flag("--checksum")) {
            TimelineMixdownStream stream(project, std::nullopt, TimelineMixdownStream::backgroundKeptSourcesBytes);
            std::vector<float> left(1 << 16), right(1 << 16);
            std::uint64_t hash = 1469598103934665603u;
            while (const std::size_t frames = stream.render(left.data(), right.data(), left.size()))
                for (std::size_t i = 0; i < frames; ++i)
                    for (const float sample : {left[i], right[i]}) {
                        std::uint32_t bits;
                        std::memcpy(&bits, &sample, sizeof bits);
                        hash = (hash ^ bits) * 1099511628211u;
                    }
            std::printf("checksum of the mix %016llx\n", static_cast<unsigned long long>(hash));
        }
        malloc_trim(0);
        for (int pass = 0; pass < passes; ++pass) {
            const long before = statusKiB("VmRSS");
            std::atomic<bool> running{true};
            long peak = before, threads = 0;
            std::thread sampler([&] {
                while (running.load()) {
                    peak = std::max(peak, statusKiB("VmRSS"));
                    threads = std::max(threads, statusKiB("Threads"));
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
            const auto start = std::chrono::steady_clock::now();
            const LoudnessMeasurement loudness = SorvikExportEngine::measureTimeline(
                project, std::nullopt, true, nullptr, {}, TimelineMixdownStream::backgroundKeptSourcesBytes);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            running = false;
            sampler.join();
            std::printf("pass %d: before %.1f MiB  peak %.1f MiB (+%.1f)  after %.1f MiB  threads %ld  %.2f s  %.3f LUFS\n",
                        pass + 1, before / 1024.0, peak / 1024.0, (peak - before) / 1024.0, statusKiB("VmRSS") / 1024.0,
                        threads, seconds, loudness.integratedLUFS);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
