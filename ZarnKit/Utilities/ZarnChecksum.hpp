#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// SHA-256 digests of files, as 64 lower-case hexadecimal digits. Failures to open, read or
// seek throw ZarnFileError with the system's reason; there is never a partial result.
namespace ZarnChecksum {

// The digest of all bytes, read in chunks of `chunkSize` (one chunk in memory at a time).
std::string sha256(const std::filesystem::path& file, std::int64_t chunkSize = 1 << 20);

// A quick identity of a large file: the digest of its size (8 bytes, little-endian), its
// first `sampleBytes` bytes and, when the file is longer than that, its last `sampleBytes`.
std::string partialFingerprint(const std::filesystem::path& file, std::int64_t sampleBytes = 1 << 20);

} // namespace ZarnChecksum
