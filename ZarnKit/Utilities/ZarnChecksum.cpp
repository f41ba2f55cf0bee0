/*
 * Computes SHA-256 digests of a whole file or of its size and two samples. ReadOnlyFile supplies
 * the bytes and Sha256 collects them, both living only for one call. The two functions rely on
 * ReadOnlyFile::read returning less than asked only at the end of the file, which is how their
 * loops know when to stop. Errors travel as ZarnFileError, and the descriptor and hash context are
 * released on the way out.
 */
#include "ZarnKit/Utilities/ZarnChecksum.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "Platform/Files/ZarnFileError.hpp"

namespace {

constexpr std::int64_t defaultChunkSize = 1 << 20;

// Reads errno, so it has to be called straight after the failing system call.
[[noreturn]] void throwFileError(const char* action, const std::filesystem::path& file)
{
    throw ZarnFileError(fmt::format("Failed to {} {}: {}", action, file.string(), std::strerror(errno)));
}

// Owns one descriptor. A failed open throws from the constructor, so the destructor never runs
// with -1; copying is disabled because two owners would close the same descriptor twice.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& file) : path_(file)
    {
        do {
            descriptor_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        } while (descriptor_ < 0 && errno == EINTR);
        if (descriptor_ < 0)
            throwFileError("open", file);
    }
    ~ReadOnlyFile() { ::close(descriptor_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Fills up to `capacity` bytes, fewer only at the end of the file.
    std::size_t read(unsigned char* buffer, std::size_t capacity)
    {
        std::size_t filled = 0;
        while (filled < capacity) {
            // One call may return less than asked before the end of the file, so the loop asks
            // again for the rest.
            const ssize_t count = ::read(descriptor_, buffer + filled, capacity - filled);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                throwFileError("read", path_);
            }
            if (count == 0)
                break;
            filled += static_cast<std::size_t>(count);
        }
        return filled;
    }

    void seek(std::int64_t offset)
    {
        if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0)
            throwFileError("seek in", path_);
    }

    std::int64_t size()
    {
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0)
            throwFileError("read the attributes of", path_);
        return static_cast<std::int64_t>(status.st_size);
    }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw ZarnFileError("SHA-256 is not available");
    }
    void update(const unsigned char* bytes, std::size_t count)
    {
        if (count > 0)
            EVP_DigestUpdate(context_.get(), bytes, count);
    }
    // Finalizes the context, so it is called once, after the last update. The 32 digest bytes
    // become 64 digits.
    std::string hexDigest()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        std::string text;
        text.reserve(length * 2);
        for (unsigned int index = 0; index < length; ++index)
            text += fmt::format("{:02x}", digest[index]);
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

// Feeds `count` bytes from the file's current position in chunks; a short file gives fewer.
void feed(ReadOnlyFile& file, Sha256& hash, std::int64_t count, std::vector<unsigned char>& buffer)
{
    while (count > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size())));
        const std::size_t got = file.read(buffer.data(), wanted);
        hash.update(buffer.data(), got);
        if (got < wanted)
            return;
        count -= static_cast<std::int64_t>(got);
    }
}

} // namespace

namespace ZarnChecksum {

std::string sha256(const std::filesystem::path& file, std::int64_t chunkSize)
{
    // A chunk size below one would never advance; it reads as the default.
    const std::int64_t chunk = chunkSize >= 1 ? chunkSize : defaultChunkSize;
    ReadOnlyFile input(file);
    Sha256 hash;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(chunk));
    for (;;) {
        // A file of exactly two chunks takes three reads: two full ones and an empty one that ends
        // the loop.
        const std::size_t got = input.read(buffer.data(), buffer.size());
        hash.update(buffer.data(), got);
        if (got < buffer.size())
            break;
    }
    return hash.hexDigest();
}

// Files of equal size that differ only between the two samples get the same fingerprint, so a
// match does not prove equal content.
std::string partialFingerprint(const std::filesystem::path& file, std::int64_t sampleBytes)
{
    const std::int64_t sample = std::max<std::int64_t>(sampleBytes, 0);
    ReadOnlyFile input(file);
    const std::int64_t size = input.size();
    Sha256 hash;
    unsigned char sizeBytes[8];
    const auto unsignedSize = static_cast<std::uint64_t>(size);
    // Fixes the byte order whatever the machine: a size of 300 is hashed as 2C 01 and six zero
    // bytes.
    for (int index = 0; index < 8; ++index)
        sizeBytes[index] = static_cast<unsigned char>(unsignedSize >> (8 * index));
    hash.update(sizeBytes, sizeof sizeBytes);

    // The buffer stays within 1 MiB however large the sample is; feed loops over it.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(sample, 1, defaultChunkSize)));
    feed(input, hash, sample, buffer);
    // Otherwise the first sample has covered the file. The two may overlap: with 150 bytes and a
    // sample of 100, bytes 50 to 99 are hashed twice.
    if (sample < size) {
        input.seek(size - sample);
        feed(input, hash, sample, buffer);
    }
    return hash.hexDigest();
}

} // namespace ZarnChecksum
