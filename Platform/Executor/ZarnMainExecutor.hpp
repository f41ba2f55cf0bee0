#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Platform/Executor/ZarnTimerHandle.hpp"

// The one way to the main thread: queued calls, delayed calls, repeating
// timers and the clock they run by. The desktop application binds it to its
// event loop; tests and the command-line tool use ZarnManualExecutor, whose
// clock moves only when told, or ZarnThreadExecutor.
class ZarnMainExecutor {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;
    using Work = std::function<void()>;

    virtual ~ZarnMainExecutor() = default;

    // Runs `work` soon, after work posted before it. Callable from any thread.
    virtual void post(Work work) = 0;
    // Runs `work` once `delay` has passed on the executor's clock.
    virtual ZarnTimerHandle postAfter(Duration delay, Work work) = 0;
    // Runs `work` every `interval` (which must be positive), first after one interval.
    virtual ZarnTimerHandle scheduleRepeating(Duration interval, Work work) = 0;
    virtual TimePoint now() const = 0;

    // The process's main executor: a ZarnManualExecutor until one is set.
    static std::shared_ptr<ZarnMainExecutor> shared();
    // Answers the executor it replaces.
    static std::shared_ptr<ZarnMainExecutor> setShared(std::shared_ptr<ZarnMainExecutor> executor);
};
