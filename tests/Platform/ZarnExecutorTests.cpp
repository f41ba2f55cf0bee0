/*
 * Checks two executors that take work through the same calls. The manual one moves its clock when
 * a test calls advance, so order, run counts and clock readings can be compared exactly. The
 * thread one runs work in real time on its own thread, so its test waits on a condition variable
 * and polls an atomic counter. Delayed and repeating work hands back a handle whose cancel stops
 * later runs.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/Executor/ZarnThreadExecutor.hpp"

using namespace std::chrono_literals;
using Clock = ZarnMainExecutor::Clock;

TEST(ZarnManualExecutor, RunsDueWorkInTimeOrderWithTheClockAtEachItem) {
    ZarnManualExecutor executor;
    const auto start = executor.now();
    std::vector<std::string> log;
    // The name is captured by value because the returned function outlives this call. The time is
    // read while the item runs, so c@300 shows that the clock stood at 300 ms at that moment.
    const auto record = [&](std::string name) {
        return [&, name] { log.push_back(name + "@" + std::to_string((executor.now() - start) / 1ms)); };
    };
    executor.postAfter(300ms, record("c"));
    executor.postAfter(100ms, record("a"));
    executor.postAfter(100ms, record("b")); // same time: posting order
    executor.post(record("now"));
    executor.postAfter(1s, record("late"));

    // An item due exactly at the end of the step is included: 0, 100, 100 and 300 ms make four,
    // and the one at 1 s stays pending.
    EXPECT_EQ(executor.advance(300ms), 4u);
    EXPECT_EQ(log, (std::vector<std::string>{"now@0", "a@100", "b@100", "c@300"}));
    EXPECT_EQ(executor.now() - start, 300ms);
    EXPECT_EQ(executor.pendingCount(), 1u);
    EXPECT_EQ(executor.nextDue(), start + 1s);
}

TEST(ZarnManualExecutor, WorkPostedByWorkRunsWhenItFallsDue) {
    ZarnManualExecutor executor;
    std::vector<std::string> log;
    executor.post([&] {
        log.push_back("first");
        executor.post([&] { log.push_back("posted"); });
        executor.postAfter(50ms, [&] {
            log.push_back("delayed");
            executor.postAfter(50ms, [&] { log.push_back("chained"); });
        });
        executor.postAfter(500ms, [&] { log.push_back("beyond"); });
    });
    // Work posted without delay from inside a run is run and counted by the same call; the items
    // at 50 and 500 ms wait, as the clock has not moved.
    EXPECT_EQ(executor.runPending(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "posted"}));
    executor.advance(100ms);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "posted", "delayed", "chained"}));
}

TEST(ZarnManualExecutor, RepeatingTimersFireEveryIntervalUntilCancelled) {
    ZarnManualExecutor executor;
    int ticks = 0;
    // 59 intervals of 16667 µs end at 983353 µs, inside the first second; the extra millisecond
    // then reaches the 60th.
    const auto tick = executor.scheduleRepeating(std::chrono::microseconds(16667), [&] { ++ticks; });
    executor.advance(1s);
    EXPECT_EQ(ticks, 59); // the 60th falls at 1.00002 s
    executor.advance(1ms);
    EXPECT_EQ(ticks, 60);
    tick.cancel();
    EXPECT_TRUE(tick.isCancelled());
    executor.advance(1s);
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(executor.pendingCount(), 0u);

    // A timer may cancel itself from its own run; a cancelled delayed call never runs.
    ZarnTimerHandle selfCancelling;
    int runs = 0;
    // The handle is captured by reference and the first run comes in advance below, after the
    // assignment, so cancel acts on this timer.
    selfCancelling = executor.scheduleRepeating(10ms, [&] {
        if (++runs == 3) selfCancelling.cancel();
    });
    bool delayedRan = false;
    executor.postAfter(5ms, [&] { delayedRan = true; }).cancel();
    executor.advance(1s);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(delayedRan);
    EXPECT_THROW(executor.scheduleRepeating(0ms, [] {}), std::invalid_argument);
}

TEST(ZarnManualExecutor, AcceptsWorkFromOtherThreads) {
    ZarnManualExecutor executor;
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&] {
            for (int index = 0; index < 100; ++index) executor.post([&] { ++ran; });
        });
    // Joining first makes sure all 4 × 100 posts are queued before the count is taken.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(executor.runPending(), 400u);
    EXPECT_EQ(ran.load(), 400);
}

TEST(ZarnMainExecutor, SharedCanBeReplaced) {
    const auto replacement = std::make_shared<ZarnManualExecutor>();
    const auto previous = ZarnMainExecutor::setShared(replacement);
    EXPECT_EQ(ZarnMainExecutor::shared(), replacement);
    ZarnMainExecutor::setShared(previous);
    EXPECT_NE(ZarnMainExecutor::shared(), nullptr);
}

TEST(ZarnThreadExecutor, RunsWorkOnItsThreadInDueOrder) {
    ZarnThreadExecutor executor;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::string> log;
    bool finished = false;
    bool onExecutorThread = false;
    // The lock ends when append returns. The late item relies on that, since it locks the same
    // non-recursive mutex right afterwards.
    const auto append = [&](std::string entry) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    };
    executor.postAfter(60ms, [&] {
        append("late");
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    executor.postAfter(20ms, [&] { append("early"); });
    executor.post([&] {
        // A plain bool is enough: append locks the mutex after this write, and the test reads the
        // flag while holding the same mutex.
        onExecutorThread = executor.isExecutorThread();
        append("now");
    });
    executor.postAfter(10ms, [&] { append("cancelled"); }).cancel();
    std::atomic<int> ticks{0};
    const ZarnTimerHandle repeating = executor.scheduleRepeating(5ms, [&] { ++ticks; });

    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 5s, [&] { return finished; }));
    EXPECT_EQ(log, (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_TRUE(onExecutorThread);
    EXPECT_FALSE(executor.isExecutorThread());
    lock.unlock();
    for (int wait = 0; wait < 500 && ticks.load() < 3; ++wait) std::this_thread::sleep_for(10ms);
    repeating.cancel();
    std::this_thread::sleep_for(10ms); // a run already started may finish
    const int ticksAfterCancel = ticks.load();
    EXPECT_GE(ticksAfterCancel, 3);
    // Six intervals of 5 ms fit in this pause, so a timer still alive would change the count.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ticks.load(), ticksAfterCancel);
}
