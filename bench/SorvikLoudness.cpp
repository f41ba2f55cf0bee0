// Decodes a file and measures it as the project does; prints what the comparison reads.
#include <cstdio>
#include <exception>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"

// Loads the whole file into a stereo buffer before measuring it, and prints one labelled value per
// line; failures go to stderr, leaving stdout for results.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <audio file>\n", argv[0]);
        return 2;
    }
    try {
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(argv[1]);
        const LoudnessMeasurement measurement = AudioDSPEngine::measureLoudness(buffer);
        // The byte count is computed from the frames, two float channels each: 48000 frames give
        // 384000 bytes.
        std::printf("integrated %.3f LUFS\ntrue peak %.3f dBTP\nframes %zu\ndecoded bytes %zu\n",
                    measurement.integratedLUFS, measurement.truePeakDBTP, buffer.frameCount(),
                    buffer.frameCount() * 2 * sizeof(float));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
