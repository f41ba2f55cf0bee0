#pragma once

#include <filesystem>

// An advisory lock across processes on a lock file (flock, exclusive), held
// for the object's lifetime. The lock file is created with mode 0600 and left
// in place; closing the descriptor releases the lock.
class ZarnFileLock {
public:
    // Waits for the lock; held() says whether it was taken.
    explicit ZarnFileLock(const std::filesystem::path& lockFile);
    ZarnFileLock(const ZarnFileLock&) = delete;
    ZarnFileLock& operator=(const ZarnFileLock&) = delete;
    ~ZarnFileLock();

    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};
