#pragma once

#include <chrono>
#include <memory>
#include <mutex>

class ZarnChildProcess;

// Shared between a caller and one or more runs: once cancelled it stays so, and
// it ends the attached child (terminate, then kill after the grace period). A
// child attached before it is started is ended as soon as it would start, so a
// cancel can never slip between attaching and launching.
class ZarnProcessCancellation {
public:
    explicit ZarnProcessCancellation(std::chrono::milliseconds terminationGrace = std::chrono::seconds(3))
        : terminationGrace_(terminationGrace) {}

    bool isCancelled() const;
    // Held weakly: the cancellation never keeps a child alive.
    void attach(const std::shared_ptr<ZarnChildProcess>& process);
    void cancel();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::weak_ptr<ZarnChildProcess> process_;
    std::chrono::milliseconds terminationGrace_;
};
