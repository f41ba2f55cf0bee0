#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "Platform/Files/ZarnFileError.hpp"

// A regular file, open. Nothing else is ever opened in its place: a FIFO named like a file
// blocks its opener until a writer (or reader) comes, a device may wait for a carrier or act on
// being opened, and either streams without end. So the path is looked at first, the open is
// made without blocking and without taking a terminal, and the open file is checked again, since
// the path may have been swapped between the two; only then is blocking I/O turned back on.
class ZarnRegularFile {
public:
    enum class Access {
        read,
        // Writes go to the end (a log).
        append,
        // Writes in place, nothing created or truncated (a take's header).
        write,
    };
    enum class Links { follow, refuse };

    // Throws ZarnFileError naming the path and why: nothing there, a folder, a FIFO, a device,
    // a socket, a link where links are refused, no permission.
    static ZarnRegularFile open(const std::filesystem::path& path, Access access = Access::read,
                                Links links = Links::follow);
    // Nothing when nothing is at the path (a link to nothing included); throws as open() otherwise.
    static std::optional<ZarnRegularFile> openIfPresent(const std::filesystem::path& path,
                                                        Access access = Access::read, Links links = Links::follow);

    ZarnRegularFile(ZarnRegularFile&& other) noexcept;
    ZarnRegularFile& operator=(ZarnRegularFile&& other) noexcept;
    ZarnRegularFile(const ZarnRegularFile&) = delete;
    ZarnRegularFile& operator=(const ZarnRegularFile&) = delete;
    ~ZarnRegularFile();

    int descriptor() const noexcept { return descriptor_; }
    // The descriptor, now the caller's to close.
    int release() noexcept;
    // The open file's status when it was opened.
    const struct stat& status() const noexcept { return status_; }
    std::uintmax_t size() const noexcept { return static_cast<std::uintmax_t>(status_.st_size); }

    // Reads from the current offset until `count` bytes or the end: what it read. Throws ZarnFileError.
    std::size_t read(void* buffer, std::size_t count);
    // The rest of the file, or nothing when it holds more than `maxBytes` (it may have grown
    // since it was opened, so the cap holds for what is read, not for the size measured).
    std::optional<std::string> readAll(std::size_t maxBytes);

    // "a folder", "a FIFO", "a character device", ...: what a path that is not a regular file is.
    static std::string kindOf(mode_t mode);
    // "it is a folder", "it is a FIFO, not a regular file", ...: the reason a path of that kind is refused.
    static std::string whyNotRegular(mode_t mode);

private:
    ZarnRegularFile(std::filesystem::path path, int descriptor, const struct stat& status);

    std::filesystem::path path_;
    int descriptor_ = -1;
    struct stat status_{};
};
