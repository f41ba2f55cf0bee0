#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <vector>

#include "Platform/Executor/ZarnMainExecutor.hpp"

// The scheduled work of an executor, earliest first and in posting order at
// equal times. Not locked: each executor guards its queue itself.
class ZarnWorkQueue {
public:
    using TimePoint = ZarnMainExecutor::TimePoint;
    using Duration = ZarnMainExecutor::Duration;

    struct Item {
        TimePoint due;
        std::uint64_t sequence;
        Duration interval; // zero for one-shot work
        std::shared_ptr<ZarnMainExecutor::Work> work;
        ZarnTimerHandle handle;
    };

    // Throws std::invalid_argument for a repeating interval that is not positive.
    ZarnTimerHandle schedule(TimePoint due, ZarnMainExecutor::Work work, std::optional<Duration> repeatInterval = {});

    // The earliest uncancelled item due at or before `limit`, taken off the queue.
    std::optional<Item> takeDue(TimePoint limit);
    // Puts a repeating item back for its next run after `now` (missed runs are
    // skipped, as a late timer does), unless it was cancelled meanwhile.
    void reschedule(Item item, TimePoint now);

    std::optional<TimePoint> nextDue();
    std::size_t pendingCount();

private:
    struct Later {
        bool operator()(const Item& left, const Item& right) const {
            return left.due != right.due ? left.due > right.due : left.sequence > right.sequence;
        }
    };
    void dropCancelled();

    std::priority_queue<Item, std::vector<Item>, Later> items_;
    std::uint64_t nextSequence_ = 0;
};
