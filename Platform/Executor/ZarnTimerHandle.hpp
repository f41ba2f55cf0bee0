#pragma once

#include <atomic>
#include <memory>

// Cancels work scheduled on an executor. Copies share one state; letting a
// handle go does not cancel. An empty handle cancels nothing.
class ZarnTimerHandle {
public:
    ZarnTimerHandle() = default;
    static ZarnTimerHandle make() { return ZarnTimerHandle(std::make_shared<std::atomic<bool>>(false)); }

    // Work not yet started never runs; a repeating timer stops after the run in progress.
    void cancel() const {
        if (cancelled_) cancelled_->store(true);
    }
    bool isCancelled() const { return cancelled_ && cancelled_->load(); }
    explicit operator bool() const { return cancelled_ != nullptr; }

private:
    explicit ZarnTimerHandle(std::shared_ptr<std::atomic<bool>> cancelled) : cancelled_(std::move(cancelled)) {}
    std::shared_ptr<std::atomic<bool>> cancelled_;
};
