// ZarnJSON::parse beside nlohmann-json's own parser (no depth limit) on a mebibyte of each
// shape that outside input can take, and on a 64 MB project; prints the best of several runs
// and the ratio. The reader must stay linear: a mebibyte of any shape in well under 50 ms, a
// 64 MB project in under 2 s. Usage: bench_json_parse [runs per case, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Identity/ZarnUUID.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"

namespace {

constexpr std::size_t mebibyte = 1 << 20;

std::string repeated(const std::string& head, const std::string& element, const std::string& tail,
                     std::size_t size = mebibyte) {
    std::string text = head;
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

SorvikProject projectOfSize(std::size_t bytes, std::string& text) {
    SorvikProject project = SorvikProject::starterSession();
    AudioTrack& track = project.tracks.front();
    for (int round = 0;; ++round) {
        for (int index = 0; index < 20000; ++index) {
            const double start = (round * 20000.0 + index) * 2.0;
            track.clips.push_back(AudioClip(ZarnUUID::random(), "Clip " + std::to_string(index),
                                            "/home/user/Podcasts/Episode 12/take " + std::to_string(index) + ".wav",
                                            0, 1.5, 1.5, start, 0, 0.01, 0.01, 1, 0));
            project.chapters.emplace_back(ZarnUUID::random(), "Chapter " + std::to_string(index), start, "Notes");
        }
        text = SorvikProjectFile::encode(project);
        if (text.size() >= bytes) return project;
    }
}

double bestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void compare(const char* shape, const std::string& text, int runs) {
    const double ours = bestSeconds(runs, [&] { const nlohmann::json value = ZarnJSON::parse(text); });
    const double peer = bestSeconds(runs, [&] { const nlohmann::json value = nlohmann::json::parse(text); });
    std::printf("%-34s %9.2f MiB %10.1f ms %10.1f ms %8.2f\n", shape, text.size() / double(mebibyte), ours * 1e3,
                peer * 1e3, ours / peer);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%-34s %13s %13s %13s %8s\n", "shape", "size", "ZarnJSON", "nlohmann", "ratio");
    compare("object holding [{},{},...]", repeated("{\"a\":[", "{}", "]}"), runs);
    compare("array of arrays [[],[],...]", repeated("[", "[]", "]"), runs);
    compare("array of objects with a member", repeated("[", "{\"k\":1}", "]"), runs);
    compare("array of numbers", repeated("[", "1.5e300", "]"), runs);
    compare("array of escaped strings", repeated("[", "\"\\u00e9\\n\\/x\"", "]"), runs);
    compare("objects 999 deep, side by side", nestedBlocks(), runs);
    compare("one object of many keys", manyKeys(), runs);

    std::string text;
    const SorvikProject project = projectOfSize(64 * mebibyte, text);
    compare("project (pretty, sorted keys)", text, std::min(runs, 3));
    const double decode = bestSeconds(std::min(runs, 3), [&] { const SorvikProject decoded = SorvikProjectFile::decode(text); });
    std::printf("decoding that project whole (%zu clips, %zu chapters): %.2f s\n", project.tracks.front().clips.size(),
                project.chapters.size(), decode);
    return 0;
}
