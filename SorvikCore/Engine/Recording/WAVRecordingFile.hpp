#pragma once

#include "SorvikCore/Engine/Recording/RecordingByteSink.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// A take as linear PCM WAV: 24-bit signed little-endian interleaved samples. The header is
// written first with its sizes at zero and rewritten by updateHeader(), so a file cut short by a
// crash reads up to the last update. A 28-byte JUNK chunk holds the place of the ds64 chunk:
// when the data outgrows the 32-bit RIFF sizes, the header turns into RF64 in place.
class WAVRecordingFile {
public:
    static constexpr std::size_t headerSize = 80;
    static constexpr std::uint64_t riffLimit = 0xFFFFFFFFull;

    // Writes the initial header; throws what the sink throws. `rf64Threshold` is the data size
    // beyond which the file is RF64 (lowered by tests).
    WAVRecordingFile(std::unique_ptr<RecordingByteSink> sink, double sampleRate, int channelCount,
                     std::uint64_t rf64Threshold = riffLimit - (headerSize - 8));

    // Appends whole frames of interleaved float samples (clipped to full scale); throws on a
    // failed write, after which the frames of that call do not count.
    void appendFrames(const float* interleaved, std::size_t frameCount);
    // Rewrites the sizes for the frames written so far and flushes to the disk.
    void updateHeader();

    std::int64_t framesWritten() const noexcept { return framesWritten_; }
    bool isRF64() const noexcept { return isRF64_; }

    // A take cut off between two header updates (a kill, a crash) states fewer frames than it
    // holds. Rewrites its sizes for the whole frames on disk and drops a partial one at the end;
    // returns their count. Nothing when the file is not a take of this layout (it is left as it
    // is). Throws ZarnFileError (a path that is not a regular file is never opened), or
    // std::system_error or std::filesystem::filesystem_error for a failed write.
    static std::optional<std::int64_t> repairHeader(const std::filesystem::path& path);

private:
    static std::vector<unsigned char> header(std::uint32_t sampleRate, int channelCount, std::int64_t frames,
                                             bool isRF64);

    std::unique_ptr<RecordingByteSink> sink_;
    const std::uint32_t sampleRate_;
    const int channelCount_;
    const std::uint64_t rf64Threshold_;
    std::int64_t framesWritten_ = 0;
    bool isRF64_ = false;
    std::vector<unsigned char> scratch_;
};
