/*
 * Checks an executor that runs posted, delayed and repeating work through the Qt event loop.
 * Nothing runs unless the test thread processes events, which spinUntil and the closing loop of
 * the last test do. The callbacks capture locals by reference, so each test sees its work finished
 * or cancelled before it returns.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Shell/ZarnQtMainExecutor.hpp"

using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` holds or `limit` passes.
template <typename Predicate>
bool spinUntil(Predicate done, std::chrono::milliseconds limit = 2000ms) {
    QElapsedTimer timer;
    timer.start();
    // The predicate is tried before the clock, so work that is done counts even if the limit has
    // just passed.
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(ZarnQtMainExecutor, WorkPostedFromWorkersRunsOnTheGUIThreadInOrder) {
    ZarnQtMainExecutor executor;
    std::vector<int> order;
    std::atomic<bool> wrongThread{false};
    std::thread worker([&] {
        for (int index = 0; index < 50; ++index) {
            executor.post([&, index] {
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) wrongThread = true;
                order.push_back(index);
            });
        }
    });
    // After the join no more posts can arrive. As long as the work runs on the GUI thread, `order`
    // has a single user and needs no lock.
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return order.size() == 50; }));
    EXPECT_FALSE(wrongThread);
    for (int index = 0; index < 50; ++index) EXPECT_EQ(order[index], index);
}

TEST(ZarnQtMainExecutor, DelayedWorkWaitsAndCancelledWorkNeverRuns) {
    ZarnQtMainExecutor executor;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ranAt;
    bool cancelledRan = false;
    executor.postAfter(60ms, [&] { ranAt = std::chrono::steady_clock::now(); });
    executor.postAfter(20ms, [&] { cancelledRan = true; }).cancel();
    // A default-constructed time point stands for "not run yet".
    ASSERT_TRUE(spinUntil([&] { return ranAt != std::chrono::steady_clock::time_point{}; }));
    EXPECT_GE(ranAt - start, 60ms);
    // The cancelled work was due at 20 ms and the other ran at 60 ms or later, so an ineffective
    // cancel would have shown by now.
    sorvik::test::processUIEvents();
    EXPECT_FALSE(cancelledRan);
}

TEST(ZarnQtMainExecutor, RepeatingTimerRunsUntilCancelled) {
    ZarnQtMainExecutor executor;
    int runs = 0;
    // Declared before the timer is scheduled, so that the callback can reach it by reference and
    // cancel its own timer.
    ZarnTimerHandle handle;
    handle = executor.scheduleRepeating(5ms, [&] {
        if (++runs == 3) handle.cancel();
    });
    ASSERT_TRUE(spinUntil([&] { return runs >= 3; }));
    // Sixty milliseconds leave room for about twelve more runs of a 5 ms timer that failed to
    // stop.
    const auto until = std::chrono::steady_clock::now() + 60ms;
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(runs, 3);
}
