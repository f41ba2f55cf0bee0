// Repairs arbitrary bytes as an interrupted take's header: every outcome is a count of frames,
// nothing (not a take: the file stays as it was) or a file error. A repaired file holds exactly
// its header and that many whole frames, and repairing it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"
#include "fuzz/FuzzScratchFolder.hpp"

namespace {

const std::string& scratchFolder() {
    static const FuzzScratchFolder folder("take");
    return folder.path();
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratchFolder() + "/take.wav";
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << input;
    }
    try {
        const auto frames = WAVRecordingFile::repairHeader(path);
        if (!frames) {
            if (contents(path) != input) std::abort(); // not a take: left alone
        } else {
            const int channels = data[58] | data[59] << 8;
            if (std::filesystem::file_size(path) != WAVRecordingFile::headerSize + std::uint64_t(*frames) * channels * 3)
                std::abort();
            const std::string repaired = contents(path);
            if (WAVRecordingFile::repairHeader(path) != frames || contents(path) != repaired) std::abort();
        }
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
