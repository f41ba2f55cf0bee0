/*
 * Runs submitted closures on a fixed set of threads fed by two first-in, first-out queues.
 * submit() appends under mutex_ and wakes one thread; run() takes the front item, executes it with
 * the mutex released and counts it in running_ meanwhile. That count lets outstandingCount() and
 * waitUntilIdle() see work that has already left its queue.
 */
#include "SorvikApp/ViewModels/SorvikWorkerPool.hpp"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// On Linux a nice value belongs to a single thread when set by thread id, so run() applies this in
// each worker.
constexpr int workerNiceness = 5;

} // namespace

SorvikWorkerPool::SorvikWorkerPool(std::size_t threadCount) {
    threadCount = std::max<std::size_t>(threadCount, 1);
    threads_.reserve(threadCount);
    for (std::size_t index = 0; index < threadCount; ++index)
        threads_.emplace_back([this](std::stop_token stop) { run(stop); });
}

SorvikWorkerPool::~SorvikWorkerPool() {
    {
        // The queues must be emptied before the stop request: the wait in run() still returns true
        // after a stop while work is queued, so the threads would otherwise drain everything
        // first.
        std::lock_guard lock(mutex_);
        userInitiated_.clear();
        utility_.clear();
    }
    for (auto& thread : threads_) thread.request_stop();
    wake_.notify_all();
    // Destroying a jthread joins it; every stop was requested beforehand, so the threads wind down
    // side by side.
    threads_.clear();
}

std::shared_ptr<SorvikWorkerPool> SorvikWorkerPool::shared() {
    static const auto pool = [] {
        // hardware_concurrency() may return 0, and the floor of 2 keeps cores - 1 from wrapping. A
        // result of 0 gives 2 threads, 6 gives 5, and 16 gives 8.
        const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
        return std::make_shared<SorvikWorkerPool>(std::clamp<std::size_t>(cores - 1, 2, 8));
    }();
    return pool;
}

void SorvikWorkerPool::submit(Priority priority, Work work) {
    {
        std::lock_guard lock(mutex_);
        (priority == Priority::userInitiated ? userInitiated_ : utility_).push_back(std::move(work));
    }
    wake_.notify_one();
}

std::size_t SorvikWorkerPool::outstandingCount() const {
    std::lock_guard lock(mutex_);
    return userInitiated_.size() + utility_.size() + running_;
}

void SorvikWorkerPool::waitUntilIdle() const {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return userInitiated_.empty() && utility_.empty() && running_ == 0; });
}

void SorvikWorkerPool::run(std::stop_token stop) {
    // Below the main thread: a pool busy decoding never takes the CPU the window needs to answer.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), workerNiceness);
    std::unique_lock lock(mutex_);
    while (true) {
        // The wait yields false only when a stop was requested and both queues are empty.
        if (!wake_.wait(lock, stop, [this] { return !userInitiated_.empty() || !utility_.empty(); })) return;
        auto& queue = userInitiated_.empty() ? utility_ : userInitiated_;
        Work work = std::move(queue.front());
        queue.pop_front();
        ++running_;
        lock.unlock();
        // Work reports its own failures; one that escapes must not end the thread.
        try {
            work();
        } catch (...) {
        }
        // Releases the closure and its captures outside the lock, and before the work stops
        // counting as running, so their destructors may call back into the pool.
        work = nullptr;
        lock.lock();
        --running_;
        if (userInitiated_.empty() && utility_.empty() && running_ == 0) idle_.notify_all();
    }
}
