/*
 * Checks the order in which a pool with one worker takes its jobs, and what its destructor does
 * with jobs that wait or run. A single worker makes the order of execution observable.
 */
#include "SorvikApp/ViewModels/SorvikWorkerPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

using Priority = SorvikBackgroundWorkers::Priority;

TEST(SorvikWorkerPool, QueuedUserInitiatedWorkStartsBeforeUtilityWork) {
    SorvikWorkerPool pool(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> order;
    const auto note = [&](std::string name) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(name));
    };
    // Holds the worker until release is set, so the jobs below pile up and the pool has to choose
    // among them.
    pool.submit(Priority::utility, [released] { released.wait(); });
    pool.submit(Priority::utility, [&] { note("analysis"); });
    pool.submit(Priority::userInitiated, [&] { note("waveform"); });
    // An exception leaving a job must neither end the worker nor keep the job counted: the wait
    // below still returns and the count reaches zero.
    pool.submit(Priority::utility, [] { throw std::runtime_error("escaped"); });
    pool.submit(Priority::userInitiated, [&] { note("scan"); });
    EXPECT_EQ(pool.outstandingCount(), 5u);
    release.set_value();
    pool.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"waveform", "scan", "analysis"}));
    EXPECT_EQ(pool.outstandingCount(), 0u);
}

TEST(SorvikWorkerPool, DestructionDropsQueuedWorkAndWaitsForRunningWork) {
    std::atomic<int> ran = 0;
    {
        SorvikWorkerPool pool(1);
        std::promise<void> started;
        pool.submit(Priority::userInitiated, [&] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ran;
        });
        // Without this wait the first job might still be queued at destruction and be dropped,
        // leaving ran at 0 instead of 1.
        started.get_future().wait();
        for (int index = 0; index < 10; ++index) pool.submit(Priority::utility, [&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 1);
}
