// Normalises a file as the command-line tool does: decode, measure, the chain with only
// normalisation and the limiter, measure again, write a 32-bit float WAV.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "SorvikCore/Engine/AudioDSPEngine.hpp"

namespace {

void put(std::FILE* file, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xff), file);
}

bool writeFloatWAV(const char* path, const StereoPCMBuffer& buffer) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const std::size_t frames = buffer.frameCount();
    const auto dataSize = static_cast<std::uint32_t>(frames * 8);
    const auto rate = static_cast<std::uint32_t>(buffer.sampleRate);
    std::fwrite("RIFF", 1, 4, file);
    put(file, 36 + dataSize, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put(file, 16, 4);
    put(file, 3, 2);
    put(file, 2, 2);
    put(file, rate, 4);
    put(file, rate * 8, 4);
    put(file, 8, 2);
    put(file, 32, 2);
    std::fwrite("data", 1, 4, file);
    put(file, dataSize, 4);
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
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <in> <out.wav> <target LUFS> <ceiling dB>\n", argv[0]);
        return 2;
    }
    try {
        const StereoPCMBuffer input = AudioDSPEngine::loadStereoBuffer(argv[1]);
        const LoudnessMeasurement before = AudioDSPEngine::measureLoudness(input);
        MasteringChainSettings settings = MasteringChainSettings::bypass();
        settings.presenceBoostDB = 0;
        settings.normalizeEnabled = true;
        settings.targetLUFS = std::atof(argv[3]);
        settings.limiterEnabled = true;
        settings.limiterCeilingDB = std::atof(argv[4]);
        const StereoPCMBuffer output = AudioDSPEngine::applyMasteringChain(input, settings);
        const LoudnessMeasurement after = AudioDSPEngine::measureLoudness(output);
        std::printf("before %.3f LUFS %.3f dBTP\nafter %.3f LUFS %.3f dBTP\n", before.integratedLUFS,
                    before.truePeakDBTP, after.integratedLUFS, after.truePeakDBTP);
        if (!writeFloatWAV(argv[2], output)) {
            std::perror(argv[2]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
