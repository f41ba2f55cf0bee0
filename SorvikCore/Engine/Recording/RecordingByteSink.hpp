#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// Where a take's bytes go: positioned writes and a flush to the disk. Each call either writes
// everything or throws std::system_error with the reason (a full disk, a lost device).
class RecordingByteSink {
public:
    virtual ~RecordingByteSink() = default;
    virtual void writeAt(std::uint64_t offset, const void* bytes, std::size_t size) = 0;
    virtual void flushToDisk() = 0;

    // Creates a new file; never replaces one that exists (throws std::filesystem::filesystem_error
    // with "File exists").
    static std::unique_ptr<RecordingByteSink> createFile(const std::filesystem::path& path);
    // Writes into a regular file that exists (a take whose header is repaired), never through a
    // link; throws ZarnFileError.
    static std::unique_ptr<RecordingByteSink> openExisting(const std::filesystem::path& path);
};
