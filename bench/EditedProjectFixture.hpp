#pragma once
// The fixtures and the project of the memory benchmarks: a 10-minute 48 kHz stereo interview,
// thirty 30-second 44.1 kHz mono cues, and a project of them as a long evening of editing leaves it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "BenchSignals.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

namespace bench {

constexpr double longSeconds = 600;
constexpr double shortSeconds = 30;
constexpr int shortCount = 30;

struct Fixtures {
    std::filesystem::path longFile;
    std::vector<std::filesystem::path> shortFiles;
};

// Writes what the folder does not hold yet.
inline Fixtures makeFixtures(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    Fixtures fixtures{folder / "interview-10min.wav", {}};
    if (!std::filesystem::exists(fixtures.longFile)) writeSpeechLikeWAV(fixtures.longFile, longSeconds, 48000, 2);
    for (int index = 0; index < shortCount; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "cue-%02d.wav", index);
        fixtures.shortFiles.push_back(folder / name);
        if (!std::filesystem::exists(fixtures.shortFiles.back()))
            writeSpeechLikeWAV(fixtures.shortFiles.back(), shortSeconds, 44100, 1, 100 + 2 * index);
    }
    return fixtures;
}

inline AudioClip clip(const std::filesystem::path& file, double total, double sourceStart, double duration, double at,
                      double fade = 0) {
    return AudioClip(ZarnUUID::random(), file.stem().string(), file.string(), sourceStart, duration, total, at, 0, fade,
                     fade, 1, 0);
}

inline SorvikProject withClips(std::vector<AudioClip> host, std::vector<AudioClip> guest) {
    SorvikProject project = SorvikProject::starterSession();
    project.tracks[0].clips = std::move(host);
    project.tracks[1].clips = std::move(guest);
    return project;
}

// A project as a long evening of editing leaves it.
inline SorvikProject editedProject(const Fixtures& fixtures, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](double from, double to) { return std::uniform_real_distribution<double>(from, to)(random); };
    std::vector<AudioClip> host, guest;
    double at = 0;
    for (int index = 0; index < 107; ++index) {
        // Pieces as duplicates and splits leave them: whole minutes, seconds and slivers.
        const double duration = index % 4 == 0 ? uniform(60, longSeconds) : index % 4 == 3 ? uniform(2, 30) : uniform(0.02, 0.1);
        host.push_back(clip(fixtures.longFile, longSeconds, uniform(0, longSeconds - duration), duration, at,
                            uniform(0.005, 0.05)));
        at += duration + uniform(0, 0.5);
    }
    const auto shortFile = [&] { return fixtures.shortFiles[std::uniform_int_distribution<int>(0, shortCount - 1)(random)]; };
    for (int index = 0; index < 67; ++index) {
        const double duration = uniform(0.02, 0.1);
        guest.push_back(clip(shortFile(), shortSeconds, uniform(0, shortSeconds - duration), duration, 30, uniform(0.005, 0.02)));
    }
    at = 60;
    for (int index = 0; index < 34; ++index) {
        const double duration = index % 3 == 0 ? uniform(0.02, 0.1) : uniform(0.5, 10);
        guest.push_back(clip(shortFile(), shortSeconds, uniform(0, shortSeconds - duration), duration, at, uniform(0.005, 0.05)));
        at += duration + uniform(0, 2);
    }
    return withClips(std::move(host), std::move(guest));
}

} // namespace bench
