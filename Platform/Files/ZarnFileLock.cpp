#include "Platform/Files/ZarnFileLock.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Without blocking, and never as a terminal: a device or FIFO put at a lock file's path must not
// hold up the locker (flock itself waits only as asked).
constexpr int fileFlags = O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool namesOpenFile(const std::filesystem::path& path, int descriptor) {
    struct stat named{};
    struct stat open{};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(descriptor, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

} // namespace

ZarnFileLock::ZarnFileLock(const std::filesystem::path& lockFile, Wait wait) : ZarnFileLock(lockFile, fileFlags, wait) {}

ZarnFileLock ZarnFileLock::onFolder(const std::filesystem::path& folder, Wait wait) {
    return ZarnFileLock(folder, folderFlags, wait);
}

ZarnFileLock::ZarnFileLock(std::filesystem::path path, int flags, Wait wait) : path_(std::move(path)) {
    // A file removed or replaced between opening and locking is locked by nobody who comes
    // later: take the one the path names now. A bounded number of rounds, so a path that keeps
    // changing ends in failure rather than a spin.
    for (int round = 0; round < 100; ++round) {
        const int descriptor = ::open(path_.c_str(), flags, 0600);
        if (descriptor < 0) {
            if (errno == EINTR) continue;
            return;
        }
        int result;
        while ((result = ::flock(descriptor, wait == Wait::untilFree ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 &&
               errno == EINTR) {
        }
        if (result != 0) {
            busy_ = errno == EWOULDBLOCK;
            ::close(descriptor);
            return;
        }
        if (namesOpenFile(path_, descriptor)) {
            descriptor_ = descriptor;
            return;
        }
        ::close(descriptor);
    }
}

ZarnFileLock::ZarnFileLock(ZarnFileLock&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(other.descriptor_), busy_(other.busy_) {
    other.descriptor_ = -1;
}

ZarnFileLock& ZarnFileLock::operator=(ZarnFileLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        descriptor_ = other.descriptor_;
        busy_ = other.busy_;
        other.descriptor_ = -1;
    }
    return *this;
}

ZarnFileLock::~ZarnFileLock() { release(); }

void ZarnFileLock::release() noexcept {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

bool ZarnFileLock::isCurrent() const noexcept { return held() && namesOpenFile(path_, descriptor_); }
