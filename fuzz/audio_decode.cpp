// Decodes arbitrary bytes as an audio file: every outcome must be a buffer or an AudioDSPError.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "SorvikCore/Engine/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/AudioDSPError.hpp"

namespace {

// One temporary folder per fuzzing process; the input is written to a file in it.
const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvik-fuzz-decode-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The extension only hints the probe; let the input pick one.
    static const char* const extensions[] = {"", ".wav", ".aiff", ".mp3", ".m4a", ".flac"};
    const std::string path = scratchFolder() + "/input" + extensions[size ? data[size - 1] % 6 : 0];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        const StereoPCMBuffer buffer = AudioDSPEngine::loadStereoBuffer(path);
        if (buffer.left.size() != buffer.right.size() || buffer.frameCount() == 0) std::abort();
        AudioDSPEngine::measureLoudness(buffer);
    } catch (const AudioDSPError&) {
    }
    std::remove(path.c_str());
    return 0;
}
