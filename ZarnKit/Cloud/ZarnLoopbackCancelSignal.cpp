/*
 * Carries a cancel from one thread to a wait in another, as a flag plus a byte sent through a
 * socket pair. One mutex guards the flag and both descriptors.
 */
#include "ZarnKit/Cloud/ZarnLoopbackCancelSignal.hpp"

#include <sys/socket.h>
#include <unistd.h>

ZarnLoopbackCancelSignal::ZarnLoopbackCancelSignal() {
    // A socket pair rather than a pipe: send() with MSG_NOSIGNAL never raises SIGPIPE.
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) == 0) {
        readFD_ = ends[0];
        writeFD_ = ends[1];
    }
}

ZarnLoopbackCancelSignal::~ZarnLoopbackCancelSignal() { closeDescriptors(); }

void ZarnLoopbackCancelSignal::fire() {
    std::lock_guard guard(lock_);
    // Set before the byte goes out, so a woken wait finds it, and set even when no descriptor is
    // left.
    cancelled_ = true;
    if (writeFD_ >= 0) {
        const char one = 1;
        (void)::send(writeFD_, &one, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void ZarnLoopbackCancelSignal::closeDescriptors() {
    std::lock_guard guard(lock_);
    if (readFD_ >= 0) {
        ::close(readFD_);
        // The -1 makes a second call, or the destructor after it, close nothing.
        readFD_ = -1;
    }
    if (writeFD_ >= 0) {
        ::close(writeFD_);
        writeFD_ = -1;
    }
}

bool ZarnLoopbackCancelSignal::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

int ZarnLoopbackCancelSignal::readDescriptor() const {
    std::lock_guard guard(lock_);
    return readFD_;
}
