#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SorvikApp/ViewModels/SorvikBackgroundWorkers.hpp"

// The studio's worker threads: queued user-initiated work is always taken before utility work.
class SorvikWorkerPool final : public SorvikBackgroundWorkers {
public:

    // At least one thread.
    explicit SorvikWorkerPool(std::size_t threadCount);
    // Drops the queued work and waits for the running work to end.
    ~SorvikWorkerPool() override;
    SorvikWorkerPool(const SorvikWorkerPool&) = delete;
    SorvikWorkerPool& operator=(const SorvikWorkerPool&) = delete;

    // A pool of all cores but one (at least two, at most eight), made on first use.
    static std::shared_ptr<SorvikWorkerPool> shared();

    void submit(Priority priority, Work work) override;

    // Work queued or running; for tests and the benchmark.
    std::size_t outstandingCount() const;
    // Blocks until nothing is queued or running.
    void waitUntilIdle() const;

private:
    void run(std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    mutable std::condition_variable_any idle_;
    std::deque<Work> userInitiated_;
    std::deque<Work> utility_;
    std::size_t running_ = 0;
    std::vector<std::jthread> threads_;
};
