/*
 * Opens regular files and reads them through an owned descriptor. open relies on openIfPresent,
 * which checks the path, opens it, checks what was opened and returns the object owning it. read
 * and readAll share the descriptor's offset, so each continues where the last one stopped. The
 * destructor closes the descriptor unless release or a move has taken it away.
 */
#include "Platform/Files/ZarnRegularFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw ZarnFileError("Could not open \"" + path.string() + "\": " + why);
}

int accessFlags(ZarnRegularFile::Access access) {
    switch (access) {
    case ZarnRegularFile::Access::read: return O_RDONLY;
    case ZarnRegularFile::Access::append: return O_WRONLY | O_APPEND;
    case ZarnRegularFile::Access::write: return O_WRONLY;
    }
    return O_RDONLY;
}

} // namespace

std::string ZarnRegularFile::whyNotRegular(mode_t mode) {
    return S_ISDIR(mode) ? "it is a folder" : "it is " + kindOf(mode) + ", not a regular file";
}

std::string ZarnRegularFile::kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

ZarnRegularFile ZarnRegularFile::open(const fs::path& path, Access access, Links links) {
    // Moved out because the type cannot be copied; the emptied object in the optional then closes
    // nothing.
    if (auto file = openIfPresent(path, access, links)) return std::move(*file);
    fail(path, std::strerror(ENOENT));
}

std::optional<ZarnRegularFile> ZarnRegularFile::openIfPresent(const fs::path& path, Access access, Links links) {
    const bool follow = links == Links::follow;
    // Looked at before opening, so a device is never opened at all.
    struct stat named{};
    // lstat sees a link itself, so with Links::refuse it fails the S_ISREG test below; stat sees
    // the link's target, and a link to nothing gives ENOENT.
    if ((follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) != 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(path, std::strerror(errno));
    }
    if (!S_ISREG(named.st_mode)) fail(path, ZarnRegularFile::whyNotRegular(named.st_mode));

    // O_NOFOLLOW repeats the refusal at the open itself, for a link put there after lstat looked.
    const int flags = accessFlags(access) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // The file may vanish between the look and the open; that counts as absent too.
        if (errno == ENOENT) return std::nullopt;
        fail(path, errno == ELOOP && !follow ? ZarnRegularFile::whyNotRegular(S_IFLNK) : std::strerror(errno));
    }
    // Owned from here, so every failure below closes it.
    ZarnRegularFile file(path, descriptor, {});
    // Fills in the empty status given to the constructor; size() and status() answer from this
    // one.
    if (::fstat(descriptor, &file.status_) != 0) fail(path, std::strerror(errno));
    // The path may name something else now than when it was looked at.
    if (!S_ISREG(file.status_.st_mode)) fail(path, ZarnRegularFile::whyNotRegular(file.status_.st_mode));
    // A regular file never blocks; reads and writes on it are plain again.
    const int status = ::fcntl(descriptor, F_GETFL);
    // Clears O_NONBLOCK alone: writing back the other flags as read keeps O_APPEND, which append
    // access depends on.
    if (status < 0 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != 0) fail(path, std::strerror(errno));
    return file;
}

ZarnRegularFile::ZarnRegularFile(fs::path path, int descriptor, const struct stat& status)
    : path_(std::move(path)), descriptor_(descriptor), status_(status) {}

ZarnRegularFile::ZarnRegularFile(ZarnRegularFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)), status_(other.status_) {}

ZarnRegularFile& ZarnRegularFile::operator=(ZarnRegularFile&& other) noexcept {
    if (this != &other) {
        // The file held so far must be closed before its descriptor is overwritten, or it would
        // leak.
        if (descriptor_ >= 0) ::close(descriptor_);
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        status_ = other.status_;
    }
    return *this;
}

ZarnRegularFile::~ZarnRegularFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// Leaves -1 behind, so the destructor closes nothing and later reads through this object fail.
int ZarnRegularFile::release() noexcept { return std::exchange(descriptor_, -1); }

// A short result from the system is not the end of the file, so it asks again until the buffer is
// full or a read returns 0.
std::size_t ZarnRegularFile::read(void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t result = ::read(descriptor_, static_cast<char*>(buffer) + done, count - done);
        if (result < 0) {
            if (errno == EINTR) continue;
            throw ZarnFileError("Could not read \"" + path_.string() + "\": " + std::strerror(errno));
        }
        if (result == 0) break;
        done += static_cast<std::size_t>(result);
    }
    return done;
}

std::optional<std::string> ZarnRegularFile::readAll(std::size_t maxBytes) {
    std::string contents;
    // The smaller of the two, so a huge file under a small cap does not reserve its whole size.
    contents.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size(), maxBytes)));
    char buffer[65536];
    while (const std::size_t count = read(buffer, sizeof buffer)) {
        // contents never exceeds maxBytes, so the subtraction cannot wrap. With a cap of 100000, a
        // first block of 65536 leaves 34464, and a second full block is refused.
        if (count > maxBytes - contents.size()) return std::nullopt;
        contents.append(buffer, count);
    }
    return contents;
}
