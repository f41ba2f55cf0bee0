// Normalises a file as the command-line tool does: decode, measure, the chain with only
// normalisation and the limiter, measure again; with an output path, also writes the result
// as a 32-bit float WAV (outside the timed runs, for measuring it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "BenchSignals.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"

namespace {

bool writeFloatWAV(const char* path, const StereoPCMBuffer& buffer) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const std::size_t frames = buffer.frameCount();
    bench::writeWAVHeader(file, frames, 2, static_cast<unsigned>(buffer.sampleRate), 32, true);
    std::vector<float> interleaved(2 * 65536);
    for (std::size_t start = 0; start < frames; start += 65536) {
        const std::size_t count = frames - start < 65536 ? frames - start : 65536;
        for (std::size_t i = 0; i < count; ++i) {
            interleaved[2 * i] = buffer.left[start + i];
            interleaved[2 * i + 1] = buffer.right[start + i];
        }
        std::fwrite(interleaved.data(), sizeof(float), 2 * count, file);
    }
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <in> <target LUFS> <ceiling dB> [out.wav]\n", argv[0]);
        return 2;
    }
    try {
        StereoPCMBuffer input = AudioDSPEngine::loadStereoBuffer(argv[1]);
        const LoudnessMeasurement before = AudioDSPEngine::measureLoudness(input);
        MasteringChainSettings settings = MasteringChainSettings::bypass();
        settings.presenceBoostDB = 0;
        settings.normalizeEnabled = true;
        settings.targetLUFS = std::atof(argv[2]);
        settings.limiterEnabled = true;
        settings.limiterCeilingDB = std::atof(argv[3]);
        // The unmastered audio is not needed any more: the chain works on it in place.
        const StereoPCMBuffer output = AudioDSPEngine::applyMasteringChain(std::move(input), settings);
        const LoudnessMeasurement after = AudioDSPEngine::measureLoudness(output);
        std::printf("before %.3f LUFS %.3f dBTP\nafter %.3f LUFS %.3f dBTP\n", before.integratedLUFS,
                    before.truePeakDBTP, after.integratedLUFS, after.truePeakDBTP);
        if (argc == 5 && !writeFloatWAV(argv[4], output)) {
            std::perror(argv[4]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
