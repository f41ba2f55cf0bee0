// Inspects and decodes arbitrary bytes as an audio file: every outcome must be audio or an error.
// The streamed decode runs on every input, in memory of a few blocks whatever the file
// declares; it stops after a budget of frames, since a tiny file may rightly hold hours (a
// rate of 2 Hz converted up to 8000 Hz). Whatever streams within the budget must also decode
// whole, to the very same samples.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/ZarnError.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "fuzz/FuzzScratchFolder.hpp"

namespace {

constexpr std::size_t blockFrames = 1 << 16;
// What may come on top of a block at once: the largest packet a mebibyte can hold, or one
// conversion call (the decoder's own bound is far below), never a whole packet's conversion.
constexpr std::size_t largestConversionCall = 1 << 21;
// About nine minutes at 8000 Hz.
constexpr std::size_t frameBudget = 1 << 22;

struct BudgetSpent {};

const std::string& scratchFolder() {
    static const FuzzScratchFolder folder("decode");
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The extension only hints the probe; let the input pick one.
    static const char* const extensions[] = {"", ".wav", ".aiff", ".mp3", ".m4a", ".flac", ".ogg", ".opus"};
    const std::string path = scratchFolder() + "/input" + extensions[size ? data[size - 1] % 8 : 0];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Inspection reads the headers alone (an MP3's LAME tag among them): an answer or an error.
    try {
        (void)AudioDSPEngine::inspectAudioFile(path);
    } catch (const ZarnError&) {
    }
    std::vector<float> left;
    std::vector<float> right;
    bool complete = false;
    try {
        AudioDSPEngine::streamStereoBlocks(path, std::nullopt, blockFrames, [&](const AudioDSPEngine::StereoBlock& block) {
            if (block.frameCount == 0 || block.frameCount > blockFrames + largestConversionCall) std::abort();
            if (left.size() + block.frameCount > frameBudget) throw BudgetSpent{};
            left.insert(left.end(), block.left, block.left + block.frameCount);
            right.insert(right.end(), block.right, block.right + block.frameCount);
        });
        complete = true;
    } catch (const AudioDSPError&) {
    } catch (const BudgetSpent&) {
    }
    if (complete) {
        try {
            const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(path);
            if (buffer.left != left || buffer.right != right || buffer.frameCount() == 0) std::abort();
            AudioDSPEngine::measureLoudness(buffer);
        } catch (const AudioDSPError&) {
            std::abort(); // the stream took it
        }
    }
    std::remove(path.c_str());
    return 0;
}
