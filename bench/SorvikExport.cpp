// Bounces a project (40 clips over 3 tracks, cut from one source file, spanning the given
// minutes) to 24-bit WAV with the Apple Podcasts mastering chain, and prints the time.
// Usage: bench_sorvik_export <source-audio> <output.wav> [minutes]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/MasteringPreset.hpp"

// Lays out a synthetic project in memory from the source's reported duration and sample rate, then
// times a single export call on it. Clips are dealt to the tracks in turn, each into the next time
// slot of its track. Exit status is 2 for a wrong argument count and 1 for an exception.
int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <source-audio> <output.wav> [minutes]\n", argv[0]);
        return 2;
    }
    try {
        const auto info = AudioDSPEngine::inspectAudioFile(argv[1]);
        constexpr int clipCount = 40;
        constexpr int trackCount = 3;
        const double length = (argc > 3 ? std::atof(argv[3]) : 60) * 60;
        // Integer division gives 40 / 3 + 1 = 14 slots, so 60 minutes makes slots of about 257.1
        // s.
        const double clipLength = length / (clipCount / trackCount + 1); // each track spans the whole length
        std::vector<AudioTrack> tracks;
        for (int t = 0; t < trackCount; ++t) tracks.emplace_back(ZarnUUID::random(), "Track", 1.0, (t - 1) * 0.5,
                                                                 false, false, false, SorvikTrackColor::coral,
                                                                 std::vector<AudioClip>{});
        for (int c = 0; c < clipCount; ++c) {
            const int t = c % trackCount;
            const double start = (c / trackCount) * clipLength;
            // Steps 37 s per clip and wraps a second before the source's end: with a 100 s source,
            // clip 3 starts at 111 mod 99 = 12 s. The floor of 1 keeps the divisor positive for
            // very short sources.
            const double sourceStart = std::fmod(c * 37.0, std::max(info.duration - 1, 1.0));
            // Cuts the clip at the source's end, so a short source leaves a gap before the next
            // slot.
            const double duration = std::min(clipLength, info.duration - sourceStart);
            tracks[t].clips.push_back(AudioClip(ZarnUUID::random(), "Clip", argv[1], sourceStart, duration,
                                                info.duration, start, -1.5, 0.05, 0.05, 1, 0));
        }
        const auto now = std::chrono::system_clock::now();
        const SorvikProject project(ZarnUUID::random(), "Bench", info.sampleRate, std::move(tracks), {},
                                    makeSettings(MasteringPreset::applePodcasts),
                                    SilenceDetectionConfig(-42, 0.5, 0.1, 0.2), now, now);

        // The clock starts here, so inspecting the source and building the project are not
        // counted.
        const auto begin = std::chrono::steady_clock::now();
        const auto result =
            SorvikExportEngine::exportProject(project, argv[2], SorvikExportFormat::wav24, std::nullopt, true);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        std::printf("audio %.1f s, export %.2f s, %.0fx real time, %.2f LUFS, %lld bytes\n", result.duration, seconds,
                    result.duration / seconds, result.loudness.integratedLUFS,
                    static_cast<long long>(result.fileSizeBytes));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "error: %s\n", failure.what());
        return 1;
    }
    return 0;
}
