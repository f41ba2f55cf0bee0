#pragma once

#include <mutex>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Executor/ZarnWorkQueue.hpp"

// An executor whose clock moves only when told. Work runs on the thread that
// calls advance() or runPending(); posting is safe from any thread.
class ZarnManualExecutor : public ZarnMainExecutor {
public:
    // The clock starts at `start` (by default the clock's zero).
    explicit ZarnManualExecutor(TimePoint start = TimePoint{});

    void post(Work work) override;
    ZarnTimerHandle postAfter(Duration delay, Work work) override;
    ZarnTimerHandle scheduleRepeating(Duration interval, Work work) override;
    TimePoint now() const override;

    // Moves the clock forward by `duration`, running everything that falls
    // due on the way in time order, the clock standing at each item's time
    // while it runs; work that this work posts runs too if it falls due.
    // Answers how many items ran.
    std::size_t advance(Duration duration);
    // Runs what is due now, including work posted meanwhile, without moving the clock.
    std::size_t runPending();

    std::size_t pendingCount();
    std::optional<TimePoint> nextDue();

private:
    std::size_t runUntil(TimePoint target);

    mutable std::mutex mutex_;
    TimePoint now_;
    ZarnWorkQueue queue_;
};
