/*
 * Backs a recording with a POSIX file descriptor and turns failed system calls into exceptions.
 * Both factories end in the same FileSink and differ only in how they get the descriptor: one
 * demands a new file, the other an existing regular one. The sink keeps no position of its own, so
 * a caller may append samples and then go back to rewrite the start.
 */
#include "SorvikCore/Engine/Recording/RecordingByteSink.hpp"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "Platform/Files/ZarnRegularFile.hpp"
#include "Platform/Paths/ZarnPaths.hpp"

namespace {

class FileSink final : public RecordingByteSink {
public:
    explicit FileSink(int descriptor) : descriptor_(descriptor) {}
    ~FileSink() override { ::close(descriptor_); }

    // pwrite may take only part of the range, so the loop moves on by what was written until
    // nothing is left.
    void writeAt(std::uint64_t offset, const void* bytes, std::size_t size) override {
        const auto* cursor = static_cast<const char*>(bytes);
        while (size > 0) {
            const ssize_t written = ::pwrite(descriptor_, cursor, size, static_cast<off_t>(offset));
            if (written < 0) {
                if (errno == EINTR) {
                    // A signal came before any byte was written, so the same range is tried again.
                    continue;
                }
                throw std::system_error(errno, std::generic_category());
            }
            if (written == 0) {
                throw std::system_error(ENOSPC, std::generic_category());
            }
            cursor += written;
            offset += static_cast<std::uint64_t>(written);
            size -= static_cast<std::size_t>(written);
        }
    }

    void flushToDisk() override {
        // EINVAL means that this kind of descriptor cannot be synchronised, which does not count
        // as a failure.
        if (::fdatasync(descriptor_) != 0 && errno != EINVAL) {
            throw std::system_error(errno, std::generic_category());
        }
    }

private:
    int descriptor_;
};

} // namespace

std::unique_ptr<RecordingByteSink> RecordingByteSink::createFile(const std::filesystem::path& path) {
    // Takes are readable by their owner only.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ZarnPaths::privateFileMode);
    if (descriptor < 0) {
        throw std::filesystem::filesystem_error("Cannot create the recording", path,
                                                std::error_code(errno, std::generic_category()));
    }
    return std::make_unique<FileSink>(descriptor);
}

std::unique_ptr<RecordingByteSink> RecordingByteSink::openExisting(const std::filesystem::path& path) {
    ZarnRegularFile file =
        ZarnRegularFile::open(path, ZarnRegularFile::Access::write, ZarnRegularFile::Links::refuse);
    return std::make_unique<FileSink>(file.release());
}
