/*
 * Writes 24-bit PCM audio to a byte sink as a WAV file whose header has a fixed length. The
 * constructor writes that header, appendFrames places each block after the frames already counted,
 * and updateHeader rewrites the header in place. Appending leaves the sizes on disk as they were,
 * except when the data outgrows the threshold and the file turns into RF64, so updateHeader must
 * run after the last append for them to match.
 */
#include "SorvikCore/Engine/WAVRecordingFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lowest byte first, as WAV requires: 288000 in 4 bytes becomes 00 65 04 00. Bytes beyond size are
// dropped.
void put(std::vector<unsigned char>& bytes, std::uint64_t value, int size) {
    for (int index = 0; index < size; ++index) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * index)));
    }
}

void putTag(std::vector<unsigned char>& bytes, const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

} // namespace

// The sink must not be null, as the header goes through it at once. A channel count below 1
// becomes 1, which keeps the block size above zero.
WAVRecordingFile::WAVRecordingFile(std::unique_ptr<RecordingByteSink> sink, double sampleRate, int channelCount,
                                   std::uint64_t rf64Threshold)
    : sink_(std::move(sink)), sampleRate_(static_cast<std::uint32_t>(std::lround(sampleRate))),
      channelCount_(std::max(channelCount, 1)), rf64Threshold_(rf64Threshold) {
    const std::vector<unsigned char> bytes = header();
    sink_->writeAt(0, bytes.data(), bytes.size());
}

std::vector<unsigned char> WAVRecordingFile::header() const {
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(channelCount_) * 3;
    const std::uint64_t dataSize = static_cast<std::uint64_t>(framesWritten_) * blockAlign;
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself.
    const std::uint64_t riffSize = headerSize - 8 + dataSize;
    std::vector<unsigned char> bytes;
    bytes.reserve(headerSize);
    putTag(bytes, isRF64_ ? "RF64" : "RIFF");
    put(bytes, isRF64_ ? riffLimit : riffSize, 4);
    putTag(bytes, "WAVE");
    // EBU Tech 3306: the ds64 chunk takes the JUNK chunk's place once the sizes overflow.
    putTag(bytes, isRF64_ ? "ds64" : "JUNK");
    put(bytes, 28, 4);
    if (isRF64_) {
        put(bytes, riffSize, 8);
        put(bytes, dataSize, 8);
        put(bytes, static_cast<std::uint64_t>(framesWritten_), 8);
        put(bytes, 0, 4);
    } else {
        // The filler is as long as the ds64 fields (8 + 8 + 8 + 4), so switching form never moves
        // the audio.
        bytes.insert(bytes.end(), 28, 0);
    }
    putTag(bytes, "fmt ");
    put(bytes, 16, 4);
    put(bytes, 1, 2); // integer PCM
    put(bytes, static_cast<std::uint64_t>(channelCount_), 2);
    put(bytes, sampleRate_, 4);
    put(bytes, sampleRate_ * blockAlign, 4);
    put(bytes, blockAlign, 2);
    put(bytes, 24, 2);
    putTag(bytes, "data");
    put(bytes, isRF64_ ? riffLimit : dataSize, 4);
    return bytes;
}

void WAVRecordingFile::appendFrames(const float* interleaved, std::size_t frameCount) {
    const std::size_t samples = frameCount * static_cast<std::size_t>(channelCount_);
    scratch_.resize(samples * 3);
    for (std::size_t index = 0; index < samples; ++index) {
        const float clipped = std::clamp(interleaved[index], -1.0f, 1.0f);
        // Full scale is lopsided: -1.0 fits as -8388608, but 1.0 would give 8388608 and is held at
        // 8388607.
        const auto value = static_cast<std::int32_t>(std::clamp(std::lround(clipped * 8388608.0), -8388608L, 8388607L));
        scratch_[index * 3] = static_cast<unsigned char>(value);
        scratch_[index * 3 + 1] = static_cast<unsigned char>(value >> 8);
        scratch_[index * 3 + 2] = static_cast<unsigned char>(value >> 16);
    }
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(channelCount_) * 3;
    const std::uint64_t offset = headerSize + static_cast<std::uint64_t>(framesWritten_) * blockAlign;
    sink_->writeAt(offset, scratch_.data(), scratch_.size());
    framesWritten_ += static_cast<std::int64_t>(frameCount);
    // Checked after the count has grown, so the rewritten header covers the frames just added.
    if (!isRF64_ && static_cast<std::uint64_t>(framesWritten_) * blockAlign > rf64Threshold_) {
        isRF64_ = true;
        updateHeader();
    }
}

void WAVRecordingFile::updateHeader() {
    const std::vector<unsigned char> bytes = header();
    sink_->writeAt(0, bytes.data(), bytes.size());
    sink_->flushToDisk();
}
