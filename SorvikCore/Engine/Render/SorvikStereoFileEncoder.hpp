#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

struct StereoPCMBuffer;

// Encodes a whole stereo buffer into one file with FFmpeg. The container is
// chosen here, never from the file name, so the bytes always match the format.
namespace SorvikStereoFileEncoder {

enum class Container { wav, aiff, m4a };

struct Settings {
    Container container = Container::wav;
    std::int64_t aacBitRate = 0;  // bits per second, m4a only
};

// Writes `buffer` (at least one frame) to `path`, creating or truncating it.
// Throws SorvikExportError: writerCreationFailed when the encoder or container
// cannot be set up (an AAC rate the encoder refuses, an AIFF too large for its
// 32-bit sizes), writeFailed when encoding or writing fails. `afterChunk`, when given, hears
// the frames written so far after each chunk; what it throws ends the write.
void encode(const StereoPCMBuffer& buffer, const std::filesystem::path& path, const Settings& settings,
            const std::function<void(std::size_t framesWritten)>& afterChunk = {});

// Frames handed to the encoder per call: one reusable chunk, never a second copy of the mix.
inline constexpr std::int64_t chunkFrames = 32768;

class Encoder;

// The same encoder fed in blocks, for audio that is never whole in memory. Throws as encode
// does; the file is complete only after finish().
class Stream {
public:
    // `frameCount`: the whole length when known, checked against AIFF's sizes before writing.
    Stream(const std::filesystem::path& path, const Settings& settings, double sampleRate,
           std::optional<std::uint64_t> frameCount = std::nullopt);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void write(const float* left, const float* right, std::size_t frameCount);
    void finish();

private:
    std::unique_ptr<Encoder> encoder_;
};

} // namespace SorvikStereoFileEncoder
