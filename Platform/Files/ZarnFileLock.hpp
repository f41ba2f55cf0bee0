#pragma once

#include <filesystem>

// An advisory lock across processes (flock, exclusive), held for the object's lifetime;
// closing the descriptor releases it, and a child process never inherits it.
//
// A lock file is created with mode 0600 and left in place. Removing or replacing it would
// let the next locker lock a new file beside the one still held, so taking the lock checks
// afterwards that the path still names the file locked, and takes the new one when it does
// not. A lock kept for long is better taken on a folder the holder keeps (onFolder): nothing
// inside it can be removed to lose the lock, and isCurrent() tells when the folder itself
// was removed or replaced.
class ZarnFileLock {
public:
    enum class Wait { untilFree, no };

    // Locks the file, creating it when missing; with Wait::no only when nobody holds it.
    explicit ZarnFileLock(const std::filesystem::path& lockFile, Wait wait = Wait::untilFree);
    // Locks an existing folder itself (links are followed); nothing is created.
    static ZarnFileLock onFolder(const std::filesystem::path& folder, Wait wait = Wait::untilFree);

    ZarnFileLock(ZarnFileLock&& other) noexcept;
    ZarnFileLock& operator=(ZarnFileLock&& other) noexcept;
    ZarnFileLock(const ZarnFileLock&) = delete;
    ZarnFileLock& operator=(const ZarnFileLock&) = delete;
    ~ZarnFileLock();

    bool held() const noexcept { return descriptor_ >= 0; }
    // Not held because another holder has it (with Wait::no); false when the path could not be
    // opened at all.
    bool busy() const noexcept { return busy_; }
    // Whether the lock is held and its path still names the file or folder locked.
    bool isCurrent() const noexcept;
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    ZarnFileLock(std::filesystem::path path, int flags, Wait wait);
    void release() noexcept;

    std::filesystem::path path_;
    int descriptor_ = -1;
    bool busy_ = false;
};
