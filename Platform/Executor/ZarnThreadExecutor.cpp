/*
 * Runs queued work on one thread that sleeps until the earliest due time. The posting methods add
 * to the queue under the mutex, then wake the thread, because the new item may be due before the
 * one it waits for.
 */
#include "Platform/Executor/ZarnThreadExecutor.hpp"

ZarnThreadExecutor::ZarnThreadExecutor() : thread_([this] { run(); }) {}

ZarnThreadExecutor::~ZarnThreadExecutor() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the thread cannot miss it between testing the flag and starting
        // to wait.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ZarnThreadExecutor::post(Work work) {
    {
        std::lock_guard lock(mutex_);
        queue_.schedule(Clock::now(), std::move(work));
    }
    wake_.notify_all();
}

ZarnTimerHandle ZarnThreadExecutor::postAfter(Duration delay, Work work) {
    ZarnTimerHandle handle;
    {
        std::lock_guard lock(mutex_);
        handle = queue_.schedule(Clock::now() + std::max(delay, Duration::zero()), std::move(work));
    }
    wake_.notify_all();
    return handle;
}

ZarnTimerHandle ZarnThreadExecutor::scheduleRepeating(Duration interval, Work work) {
    ZarnTimerHandle handle;
    {
        std::lock_guard lock(mutex_);
        handle = queue_.schedule(Clock::now() + interval, std::move(work), interval);
    }
    wake_.notify_all();
    return handle;
}

void ZarnThreadExecutor::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (auto item = queue_.takeDue(Clock::now())) {
            // Unlocked while the work runs, since work that posts to this executor takes the same
            // mutex.
            lock.unlock();
            (*item->work)();
            lock.lock();
            // Called for one-shot items too; reschedule drops those.
            queue_.reschedule(std::move(*item), Clock::now());
            continue;
        }
        if (const auto due = queue_.nextDue()) wake_.wait_until(lock, *due);
        else wake_.wait(lock);
    }
}
