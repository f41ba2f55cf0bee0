/*
 * Ends the child whichever of attach() and cancel() comes first: the flag and the weak pointer
 * change under one lock, so the later call sees both and terminates the child.
 */
#include "ZarnKit/System/ZarnProcessCancellation.hpp"

#include "Platform/Process/ZarnChildProcess.hpp"

bool ZarnProcessCancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void ZarnProcessCancellation::attach(const std::shared_ptr<ZarnChildProcess>& process) {
    std::lock_guard lock(mutex_);
    process_ = process;
    if (cancelled_ && process) {
        process->terminate(terminationGrace_);
    }
}

void ZarnProcessCancellation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (auto process = process_.lock()) {
        process->terminate(terminationGrace_);
    }
}
