/*
 * Keeps scheduled items in a heap ordered by due time, then by sequence number. Cancelling only
 * sets a flag shared with the item, so cancelled items stay in the heap until they reach the top
 * and are dropped there.
 */
#include "Platform/Executor/ZarnWorkQueue.hpp"

#include <stdexcept>

ZarnTimerHandle ZarnWorkQueue::schedule(TimePoint due, ZarnMainExecutor::Work work,
                                        std::optional<Duration> repeatInterval) {
    if (repeatInterval && *repeatInterval <= Duration::zero())
        throw std::invalid_argument("A repeating timer needs a positive interval.");
    ZarnTimerHandle handle = ZarnTimerHandle::make();
    items_.push(Item{due, nextSequence_++, repeatInterval.value_or(Duration::zero()),
                     std::make_shared<ZarnMainExecutor::Work>(std::move(work)), handle});
    return handle;
}

void ZarnWorkQueue::dropCancelled() {
    while (!items_.empty() && items_.top().handle.isCancelled()) items_.pop();
}

std::optional<ZarnWorkQueue::Item> ZarnWorkQueue::takeDue(TimePoint limit) {
    dropCancelled();
    if (items_.empty() || items_.top().due > limit) return std::nullopt;
    Item item = items_.top();
    items_.pop();
    return item;
}

void ZarnWorkQueue::reschedule(Item item, TimePoint now) {
    if (item.interval <= Duration::zero() || item.handle.isCancelled()) return;
    item.due += item.interval;
    // Skips missed runs but keeps the rhythm: with interval 10, a run due at 10 and now at 35, due
    // becomes 20, then 20 + (1 + 1) * 10 = 40.
    if (item.due <= now) item.due += ((now - item.due) / item.interval + 1) * item.interval;
    // A fresh number puts the item behind work already queued for the same time.
    item.sequence = nextSequence_++;
    items_.push(std::move(item));
}

std::optional<ZarnWorkQueue::TimePoint> ZarnWorkQueue::nextDue() {
    dropCancelled();
    if (items_.empty()) return std::nullopt;
    return items_.top().due;
}

std::size_t ZarnWorkQueue::pendingCount() {
    dropCancelled();
    std::size_t count = 0;
    // Cancelled items may lie below the top, so a copy is emptied to check each one.
    auto copy = items_;
    while (!copy.empty()) {
        count += !copy.top().handle.isCancelled();
        copy.pop();
    }
    return count;
}
