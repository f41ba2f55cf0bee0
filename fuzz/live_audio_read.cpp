// Reads arbitrary bytes as the live engine's decoders do: opened, moved to a frame the input
// picks (exactly, where the format allows it) and decoded for a budget of frames. Every outcome
// must be audio or a runtime_error; an exact move must land on frames the whole decode agrees
// with.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "SorvikCore/Engine/Live/LiveAudioFileReader.hpp"
#include "fuzz/FuzzScratchFolder.hpp"

namespace {

// About a minute of 48 kHz stereo.
constexpr std::size_t frameBudget = 1 << 22;

const std::string& scratchFolder() {
    static const FuzzScratchFolder folder("live");
    return folder.path();
}

// The interleaved stereo of the file from `frame` on (within the budget); empty on an error.
std::vector<float> decodeFrom(const std::string& path, std::int64_t frame, bool exactly, bool& moved) {
    std::vector<float> decoded;
    moved = false;
    try {
        LiveAudioFileReader reader(path);
        moved = exactly && reader.seekExactly(frame);
        while (decoded.size() / 2 < frameBudget && reader.decodeNext(decoded)) {
        }
    } catch (const std::runtime_error&) {
        decoded.clear();
    }
    if (decoded.size() % 2 != 0) std::abort();
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const extensions[] = {"", ".wav", ".aiff", ".mp3", ".m4a", ".flac", ".ogg", ".opus"};
    const std::string path = scratchFolder() + "/input" + extensions[data[size - 1] % 8];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::int64_t frame = data[size - 2] * 97;
    bool moved = false;
    const std::vector<float> fromThere = decodeFrom(path, frame, true, moved);
    if (moved) {
        // The whole decode from the start, with the frames before `frame` dropped, is the same.
        bool unused = false;
        const std::vector<float> whole = decodeFrom(path, 0, false, unused);
        const std::size_t skipped = static_cast<std::size_t>(frame) * 2;
        const std::size_t compared = std::min(fromThere.size(), whole.size() > skipped ? whole.size() - skipped : 0);
        for (std::size_t index = 0; index + 2 * 4096 < compared; ++index) {
            if (fromThere[index] != whole[skipped + index]) std::abort();
        }
    }
    std::remove(path.c_str());
    return 0;
}
