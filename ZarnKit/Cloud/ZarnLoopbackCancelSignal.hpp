#pragma once

#include <mutex>

// Wakes the loopback callback wait from any thread: a flag, and one end of a
// socket pair that the wait polls, so a cancel ends a poll at once. Without
// the pair (it could not be made) the flag is seen after the poll slice.
class ZarnLoopbackCancelSignal {
public:
    ZarnLoopbackCancelSignal();
    ~ZarnLoopbackCancelSignal();
    ZarnLoopbackCancelSignal(const ZarnLoopbackCancelSignal&) = delete;
    ZarnLoopbackCancelSignal& operator=(const ZarnLoopbackCancelSignal&) = delete;

    // Any thread, any time, also before the wait starts or after the descriptors closed.
    void fire();
    void closeDescriptors();

    bool isCancelled() const;
    // -1 when there is none or it was closed.
    int readDescriptor() const;

private:
    mutable std::mutex lock_;
    int readFD_ = -1;
    int writeFD_ = -1;
    bool cancelled_ = false;
};
