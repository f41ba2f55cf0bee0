/*
 * Runs jobs on a small set of threads that share one list under one mutex. Each thread loops in
 * run(): it asks the idle jobs for their plans, marks the due one that runs dry first as busy, and
 * works it with the mutex released. Finished jobs leave the list under the lock and are retired
 * outside it. With no jobs left, the threads free the spare rings and sleep until submit() adds an
 * entry.
 */
#include "SorvikCore/Engine/Live/LiveDecoderPool.hpp"

#include "Platform/Memory/ZarnHeap.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

// At least one thread, or submitted jobs would never be worked.
LiveDecoderPool::LiveDecoderPool(const AudioClock& clock, std::size_t threadCount)
    : clock_(clock), maximumThreads_(std::max<std::size_t>(threadCount, 1)) {}

LiveDecoderPool::~LiveDecoderPool() {
    // All are asked to stop before any is joined, so their last slices end side by side rather
    // than in turn.
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    condition_.notify_all();
    // Joins the threads; after this nothing else runs on entries_, so the loop below needs no
    // lock.
    threads_.clear();
    for (Entry& entry : entries_) {
        entry.job->retire();
    }
}

void LiveDecoderPool::submit(std::vector<std::shared_ptr<Job>> jobs) {
    if (jobs.empty()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        for (std::shared_ptr<Job>& job : jobs) {
            entries_.push_back({std::move(job), false});
        }
        isGivenBack_ = false;
        // One thread per held job up to the maximum: with a maximum of 4, 3 jobs start 3 threads
        // and 10 jobs start 4. A new thread blocks on the mutex until this scope ends.
        while (threads_.size() < std::min(maximumThreads_, entries_.size())) {
            threads_.emplace_back([this](std::stop_token stop) { run(stop); });
        }
    }
    condition_.notify_all();
}

void LiveDecoderPool::submit(std::shared_ptr<Job> job) {
    std::vector<std::shared_ptr<Job>> jobs;
    jobs.push_back(std::move(job));
    submit(std::move(jobs));
}

void LiveDecoderPool::wake() noexcept { condition_.notify_all(); }

std::unique_ptr<LockFreeRingBuffer<float>> LiveDecoderPool::takeRing(std::size_t capacity) {
    {
        const std::lock_guard lock(mutex_);
        const auto spare = std::find_if(spareRings_.begin(), spareRings_.end(),
                                        [&](const auto& ring) { return ring->capacity() == capacity; });
        if (spare != spareRings_.end()) {
            auto ring = std::move(*spare);
            spareRings_.erase(spare);
            return ring;
        }
    }
    return std::make_unique<LockFreeRingBuffer<float>>(capacity);
}

void LiveDecoderPool::giveBackRing(std::unique_ptr<LockFreeRingBuffer<float>> ring) noexcept {
    if (!ring) {
        return;
    }
    // Nobody reads or writes it any more: emptied from here.
    ring->discard(ring->readableCount());
    const std::lock_guard lock(mutex_);
    // A ring beyond the limit is freed with the parameter, after the lock is released.
    if (spareRings_.size() < keptRings) {
        spareRings_.push_back(std::move(ring));
    }
}

std::size_t LiveDecoderPool::jobCount() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t LiveDecoderPool::threadCount() const {
    const std::lock_guard lock(mutex_);
    return threads_.size();
}

void LiveDecoderPool::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const std::uint64_t now = clock_.nowNanoseconds();
        std::shared_ptr<Job> chosen;
        std::shared_ptr<Job> retired;
        std::uint64_t chosenDry = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t nextWork = std::numeric_limits<std::uint64_t>::max();
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            // A busy job is neither planned, chosen nor retired, which keeps it on one thread at a
            // time.
            if (entry->isBusy) {
                ++entry;
                continue;
            }
            // Called with the mutex held: a plan() that called back into takeRing or submit would
            // deadlock.
            const Job::Plan plan = entry->job->plan(now);
            if (plan.isDone) {
                // One retirement per round: it frees decoders and buffers outside the lock.
                if (!retired) {
                    retired = std::move(entry->job);
                    entry = entries_.erase(entry);
                    continue;
                }
                nextWork = now;
                ++entry;
                continue;
            }
            // Of two due jobs that run dry at 50 ms and 20 ms, the second is chosen; on a tie the
            // earlier entry stays.
            if (plan.workAt <= now && plan.dryAt < chosenDry) {
                chosen = entry->job;
                chosenDry = plan.dryAt;
            } else if (plan.workAt > now) {
                nextWork = std::min(nextWork, plan.workAt);
            }
            ++entry;
        }
        if (retired) {
            lock.unlock();
            retired->retire();
            // Dropped before relocking, so a destructor that runs here does not hold up the other
            // threads.
            retired.reset();
            lock.lock();
            continue;
        }
        if (!chosen) {
            if (entries_.empty()) {
                // Idle: an idle studio keeps no buffers. The decoders freed theirs on these
                // threads, inside heaps that keep freed blocks below ones still held.
                auto spare = std::move(spareRings_);
                spareRings_.clear();
                // The first thread to go idle gets true here, the others false until submit()
                // clears the flag.
                const bool giveBack = !std::exchange(isGivenBack_, true);
                lock.unlock();
                spare.clear();
                if (giveBack) ZarnHeap::giveBackFreedMemory();
                lock.lock();
                // The list is checked again under the lock, so a job submitted while it was
                // released is not missed.
                condition_.wait(lock, stop, [&] { return !entries_.empty(); });
                continue;
            }
            // Short waits: buffers drain meanwhile and the clock may be moved by hand.
            const std::uint64_t until = nextWork > now ? nextWork - now : 0;
            // Between 1 ms and 20 ms: work due in 3 ms waits 3 ms, and no known work (the maximum
            // value) waits 20 ms.
            const auto wait = std::chrono::nanoseconds(std::clamp<std::uint64_t>(until, 1'000'000, 20'000'000));
            condition_.wait_for(lock, stop, wait, [] { return false; });
            continue;
        }
        const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& item) { return item.job == chosen; });
        entry->isBusy = true;
        lock.unlock();
        chosen->work(stop);
        lock.lock();
        // Looked up again by job: other threads may have added or erased entries during the work,
        // which invalidates iterators.
        const auto after = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& item) { return item.job == chosen; });
        if (after != entries_.end()) {
            after->isBusy = false;
        }
    }
}
