/*
 * Streams float audio into a 24-bit WAV file and mends the header of one that was cut off. One
 * function builds the 80 header bytes for the constructor, for updates and for repair, so the
 * samples start at the same offset whichever form the header takes. Appending moves the frame
 * count on but normally leaves the stated sizes alone. Nothing updates them on destruction, so a
 * finished take needs a last updateHeader().
 */
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"

#include "Platform/Files/ZarnRegularFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// Lowest byte first, whatever the machine's own order: 28 in four bytes becomes 1C 00 00 00.
void put(std::vector<unsigned char>& bytes, std::uint64_t value, int size) {
    for (int index = 0; index < size; ++index) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * index)));
    }
}

void putTag(std::vector<unsigned char>& bytes, const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

std::uint64_t get(const unsigned char* bytes, int size) {
    std::uint64_t value = 0;
    for (int index = size - 1; index >= 0; --index) {
        value = value << 8 | bytes[index];
    }
    return value;
}

bool hasTag(const unsigned char* bytes, const char* tag) {
    return std::memcmp(bytes, tag, 4) == 0;
}

} // namespace

// The rate is rounded to whole hertz, and a channel count below 1 becomes 1, so a frame is never
// empty.
WAVRecordingFile::WAVRecordingFile(std::unique_ptr<RecordingByteSink> sink, double sampleRate, int channelCount,
                                   std::uint64_t rf64Threshold)
    : sink_(std::move(sink)), sampleRate_(static_cast<std::uint32_t>(std::lround(sampleRate))),
      channelCount_(std::max(channelCount, 1)), rf64Threshold_(rf64Threshold) {
    const std::vector<unsigned char> bytes = header(sampleRate_, channelCount_, framesWritten_, isRF64_);
    sink_->writeAt(0, bytes.data(), bytes.size());
}

std::vector<unsigned char> WAVRecordingFile::header(std::uint32_t sampleRate, int channelCount, std::int64_t frames,
                                                    bool isRF64) {
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(channelCount) * 3;
    const std::uint64_t dataSize = static_cast<std::uint64_t>(frames) * blockAlign;
    // The RIFF size leaves out the tag and size field before it: 100 stereo frames are 600 data
    // bytes, which gives 672.
    const std::uint64_t riffSize = headerSize - 8 + dataSize;
    std::vector<unsigned char> bytes;
    bytes.reserve(headerSize);
    putTag(bytes, isRF64 ? "RF64" : "RIFF");
    // In RF64 the 32-bit sizes are all ones, which sends readers to the 64-bit ones in ds64.
    put(bytes, isRF64 ? riffLimit : riffSize, 4);
    putTag(bytes, "WAVE");
    // EBU Tech 3306: the ds64 chunk takes the JUNK chunk's place once the sizes overflow.
    putTag(bytes, isRF64 ? "ds64" : "JUNK");
    put(bytes, 28, 4);
    if (isRF64) {
        put(bytes, riffSize, 8);
        put(bytes, dataSize, 8);
        put(bytes, static_cast<std::uint64_t>(frames), 8);
        put(bytes, 0, 4);
    } else {
        // As long as the ds64 body (8 + 8 + 8 + 4), so switching forms moves nothing that follows.
        bytes.insert(bytes.end(), 28, 0);
    }
    putTag(bytes, "fmt ");
    put(bytes, 16, 4);
    put(bytes, 1, 2); // integer PCM
    put(bytes, static_cast<std::uint64_t>(channelCount), 2);
    put(bytes, sampleRate, 4);
    put(bytes, sampleRate * blockAlign, 4);
    put(bytes, blockAlign, 2);
    put(bytes, 24, 2);
    putTag(bytes, "data");
    put(bytes, isRF64 ? riffLimit : dataSize, 4);
    return bytes;
}

std::optional<std::int64_t> WAVRecordingFile::repairHeader(const std::filesystem::path& path) {
    unsigned char stated[headerSize] = {};
    std::uint64_t size = 0;
    {
        ZarnRegularFile file = ZarnRegularFile::open(path);
        if (file.read(stated, headerSize) != headerSize) {
            return std::nullopt;
        }
        size = file.size();
    }
    const bool isRF64 = hasTag(stated, "RF64");
    // These offsets mirror header(): the fmt body starts at 56, with the channel count two bytes
    // in.
    const auto channelCount = static_cast<int>(get(stated + 58, 2));
    const auto sampleRate = static_cast<std::uint32_t>(get(stated + 60, 4));
    // Each fixed field must match what header() writes, since a file with other chunks would have
    // its audio elsewhere and be damaged by the rewrite.
    const bool isTake = (isRF64 || hasTag(stated, "RIFF")) && hasTag(stated + 8, "WAVE") &&
                        hasTag(stated + 12, isRF64 ? "ds64" : "JUNK") && get(stated + 16, 4) == 28 &&
                        hasTag(stated + 48, "fmt ") && get(stated + 52, 4) == 16 && get(stated + 56, 2) == 1 &&
                        channelCount > 0 && sampleRate > 0 && get(stated + 68, 2) == static_cast<std::uint64_t>(channelCount) * 3 &&
                        get(stated + 70, 2) == 24 && hasTag(stated + 72, "data");
    if (!isTake) {
        return std::nullopt;
    }
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(channelCount) * 3;
    // The division drops a partial frame: a stereo file of 689 bytes has 609 after the header,
    // which makes 101 frames and 606 bytes of data.
    const auto frames = static_cast<std::int64_t>((size - headerSize) / blockAlign);
    const std::uint64_t dataSize = static_cast<std::uint64_t>(frames) * blockAlign;
    // A file that is already RF64 stays so; a RIFF one changes once its total size no longer fits
    // 32 bits.
    const std::vector<unsigned char> repaired =
        header(sampleRate, channelCount, frames, isRF64 || dataSize > riffLimit - (headerSize - 8));
    // Header and length already agree, so the file is not opened for writing.
    if (std::equal(repaired.begin(), repaired.end(), stated) && size == headerSize + dataSize) {
        return frames;
    }
    std::unique_ptr<RecordingByteSink> sink = RecordingByteSink::openExisting(path);
    sink->writeAt(0, repaired.data(), repaired.size());
    sink->flushToDisk();
    // The header is on disk before the tail is cut. If the cut never happens, the length still
    // differs and the next repair makes it.
    if (size != headerSize + dataSize) {
        std::filesystem::resize_file(path, headerSize + dataSize);
    }
    return frames;
}

void WAVRecordingFile::appendFrames(const float* interleaved, std::size_t frameCount) {
    const std::size_t samples = frameCount * static_cast<std::size_t>(channelCount_);
    scratch_.resize(samples * 3);
    for (std::size_t index = 0; index < samples; ++index) {
        const float clipped = std::clamp(interleaved[index], -1.0f, 1.0f);
        // The 24-bit range is lopsided: -1.0 gives -8388608, which fits, but 1.0 gives 8388608 and
        // is held to 8388607.
        const auto value = static_cast<std::int32_t>(std::clamp(std::lround(clipped * 8388608.0), -8388608L, 8388607L));
        scratch_[index * 3] = static_cast<unsigned char>(value);
        scratch_[index * 3 + 1] = static_cast<unsigned char>(value >> 8);
        scratch_[index * 3 + 2] = static_cast<unsigned char>(value >> 16);
    }
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(channelCount_) * 3;
    const std::uint64_t offset = headerSize + static_cast<std::uint64_t>(framesWritten_) * blockAlign;
    sink_->writeAt(offset, scratch_.data(), scratch_.size());
    // Counted only after the write succeeded, so after a failure the next call writes over the
    // same offset.
    framesWritten_ += static_cast<std::int64_t>(frameCount);
    if (!isRF64_ && static_cast<std::uint64_t>(framesWritten_) * blockAlign > rf64Threshold_) {
        // Set before the update, because updateHeader() picks the form by this flag.
        isRF64_ = true;
        updateHeader();
    }
}

void WAVRecordingFile::updateHeader() {
    const std::vector<unsigned char> bytes = header(sampleRate_, channelCount_, framesWritten_, isRF64_);
    sink_->writeAt(0, bytes.data(), bytes.size());
    // The flush also covers the samples appended since the last update, not just the header.
    sink_->flushToDisk();
}
