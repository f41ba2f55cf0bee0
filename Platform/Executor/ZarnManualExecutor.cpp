/*
 * Queues work against a clock held in a field, and runs it on the calling thread when that clock
 * is advanced. Both ways of running work end in runUntil, which takes one due item at a time. The
 * mutex guards the clock and the queue but is free while work runs, so work may post more or
 * cancel timers.
 */
#include "Platform/Executor/ZarnManualExecutor.hpp"

ZarnManualExecutor::ZarnManualExecutor(TimePoint start) : now_(start) {}

void ZarnManualExecutor::post(Work work) {
    std::lock_guard lock(mutex_);
    queue_.schedule(now_, std::move(work));
}

ZarnTimerHandle ZarnManualExecutor::postAfter(Duration delay, Work work) {
    std::lock_guard lock(mutex_);
    return queue_.schedule(now_ + std::max(delay, Duration::zero()), std::move(work));
}

ZarnTimerHandle ZarnManualExecutor::scheduleRepeating(Duration interval, Work work) {
    std::lock_guard lock(mutex_);
    return queue_.schedule(now_ + interval, std::move(work), interval);
}

ZarnMainExecutor::TimePoint ZarnManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ZarnManualExecutor::advance(Duration duration) {
    TimePoint target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + std::max(duration, Duration::zero());
    }
    return runUntil(target);
}

std::size_t ZarnManualExecutor::runPending() { return runUntil(now()); }

// With a timer every 10 units set at 0, advancing by 25 runs it at 10 and 20, leaves the clock at
// 25 and returns 2.
std::size_t ZarnManualExecutor::runUntil(TimePoint target) {
    std::size_t count = 0;
    for (;;) {
        std::optional<ZarnWorkQueue::Item> item;
        {
            std::lock_guard lock(mutex_);
            item = queue_.takeDue(target);
            if (!item) {
                now_ = std::max(now_, target);
                return count;
            }
            // The maximum keeps the clock from going back when an item was due earlier than now.
            now_ = std::max(now_, item->due);
        }
        (*item->work)();
        ++count;
        if (item->interval > Duration::zero()) {
            std::lock_guard lock(mutex_);
            // The next run is queued only after this one, so a repeating item is never in the
            // queue while it runs.
            queue_.reschedule(std::move(*item), now_);
        }
    }
}

std::size_t ZarnManualExecutor::pendingCount() {
    std::lock_guard lock(mutex_);
    return queue_.pendingCount();
}

std::optional<ZarnMainExecutor::TimePoint> ZarnManualExecutor::nextDue() {
    std::lock_guard lock(mutex_);
    return queue_.nextDue();
}
