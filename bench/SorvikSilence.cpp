// Decodes a file and scans it for silences as the studio does; prints the decode and the
// detection times apart, so the comparison can set the detection beside FFmpeg's filter.
#include <chrono>
#include <cstdio>
#include <exception>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Editing/SilenceDetectorEngine.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <audio file>\n", argv[0]);
        return 2;
    }
    try {
        using Clock = std::chrono::steady_clock;
        const auto decodeStart = Clock::now();
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(argv[1]);
        const auto detectStart = Clock::now();
        const auto regions =
            SilenceDetectorEngine::detectSilences(buffer, SilenceDetectionConfig(-42.0, 0.45, 0.1, 0.08));
        const auto detectEnd = Clock::now();
        const double decodeSeconds = std::chrono::duration<double>(detectStart - decodeStart).count();
        const double detectSeconds = std::chrono::duration<double>(detectEnd - detectStart).count();
        const double hours = buffer.duration() / 3600.0;
        std::printf("audio %.3f h\nregions %zu\ndecode %.3f s\ndetect %.3f s\ndetect per hour %.1f ms\n", hours,
                    regions.size(), decodeSeconds, detectSeconds, hours > 0 ? detectSeconds * 1000.0 / hours : 0.0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
