// ZarnJSON::parse beside nlohmann-json's own parser (no depth or memory bound) on a mebibyte of
// each shape that outside input can take, on the 120 MB autosave of empty objects and on
// projects; prints for each the best of several runs, the ratio of the times, and the peak
// memory each parse took beyond the text, as a multiple of the text's size. The reader must
// stay linear (a mebibyte of any shape in well under 50 ms) and what it accepts must cost a
// small multiple of its size; texts past its bound are "refused", at what they cost until then.
// Usage: bench_json_parse [runs per case, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>

#include "Platform/Identity/ZarnUUID.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"

namespace {

constexpr std::size_t mebibyte = 1 << 20;

std::string repeated(const std::string& head, const std::string& element, const std::string& tail,
                     std::size_t size = mebibyte) {
    std::string text = head;
    text.reserve(size);
    while (text.size() + element.size() + tail.size() < size) text += element + ",";
    if (text.back() == ',') text.pop_back();
    return text + tail;
}

std::string nestedBlocks() {
    // Arrays of objects 999 deep, side by side: deep, but within the limit.
    std::string block;
    for (int level = 0; level < 999; ++level) block += level % 2 ? "{\"k\":" : "[";
    block += "0";
    for (int level = 998; level >= 0; --level) block += level % 2 ? "}" : "]";
    return repeated("[", block, "]");
}

std::string manyKeys() {
    std::string text = "{";
    for (int index = 0; text.size() < mebibyte - 32; ++index) text += "\"key" + std::to_string(index) + "\":" + std::to_string(index) + ",";
    text.back() = '}';
    return text;
}

std::string projectText(int clips, int chapters) {
    SorvikProject project = SorvikProject::starterSession();
    AudioTrack& track = project.tracks.front();
    for (int index = 0; index < std::max(clips, chapters); ++index) {
        const double start = index * 2.0;
        if (index < clips)
            track.clips.push_back(AudioClip(ZarnUUID::random(), "Clip " + std::to_string(index),
                                            "/home/user/Podcasts/Episode 12/take " + std::to_string(index) + ".wav",
                                            0, 1.5, 1.5, start, 0, 0.01, 0.01, 1, 0));
        if (index < chapters)
            project.chapters.emplace_back(ZarnUUID::random(), "Chapter " + std::to_string(index), start, "Notes");
    }
    return SorvikProjectFile::encode(project);
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::string(field).size(), nullptr, 10);
    return 0;
}

struct Run {
    double seconds = 1e300;
    double peak = 0; // bytes
    bool refused = false;
};

// Best time and highest peak of resident memory `work` added, refusals included: before each
// run freed memory is handed back and the kernel's high-water mark reset, so earlier cases do
// not hide it.
Run measure(int runs, const std::function<void()>& work) {
    Run result;
    for (int run = 0; run < runs; ++run) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        try {
            work();
        } catch (const std::exception&) {
            result.refused = true;
        }
        result.seconds = std::min(result.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        result.peak = std::max(result.peak, double(std::max(0L, statusKiB("VmHWM:") - before)) * 1024);
    }
    return result;
}

void compare(const char* shape, const std::string& text, int runs,
             const std::function<nlohmann::json(const std::string&)>& ours = [](const std::string& text) {
                 return ZarnJSON::parse(text);
             }) {
    const Run zarn = measure(runs, [&] { const nlohmann::json value = ours(text); });
    const Run peer = measure(runs, [&] { const nlohmann::json value = nlohmann::json::parse(text); });
    const double size = double(text.size());
    std::printf("%-38s %9.2f MiB %9.1f ms %9.1f ms %6.2f %8.1fx%-8s %8.1fx\n", shape, size / mebibyte,
                zarn.seconds * 1e3, peer.seconds * 1e3, zarn.seconds / peer.seconds, zarn.peak / size,
                zarn.refused ? " refused" : "", peer.peak / size);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%-38s %13s %12s %12s %6s %17s %9s\n", "shape", "size", "ZarnJSON", "nlohmann", "ratio",
                "ZarnJSON memory", "nlohmann");
    compare("object holding [{},{},...]", repeated("{\"a\":[", "{}", "]}"), runs);
    compare("array of arrays [[],[],...]", repeated("[", "[]", "]"), runs);
    compare("array of objects with a member", repeated("[", "{\"k\":1}", "]"), runs);
    compare("array of small records", repeated("[", "{\"id\":12345,\"role\":\"user\"}", "]"), runs);
    compare("array of numbers", repeated("[", "1.5e300", "]"), runs);
    compare("array of one-digit numbers", repeated("[", "7", "]"), runs);
    compare("array of escaped strings", repeated("[", "\"\\u00e9\\n\\/x\"", "]"), runs);
    compare("objects 999 deep, side by side", nestedBlocks(), runs);
    compare("one object of many keys", manyKeys(), runs);

    const auto asProject = [](const std::string& text) { return ZarnJSON::parse(text, SorvikProjectFile::maximumValues, "a project file"); };
    compare("project, 10,000 clips and chapters", projectText(10000, 10000), std::min(runs, 3), asProject);
    compare("project, 55,000 clips and chapters", projectText(55000, 55000), std::min(runs, 2), asProject);
    {
        std::string autosave = repeated("[", "{}", "]", 120'000'000);
        compare("120 MB autosave [{},{},...]", autosave, 1, asProject);
    }
    const std::string text = projectText(10000, 10000);
    const auto start = std::chrono::steady_clock::now();
    const SorvikProject decoded = SorvikProjectFile::decode(text);
    std::printf("decoding the project of 10,000 clips and chapters whole: %.1f ms\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3);
    return 0;
}
