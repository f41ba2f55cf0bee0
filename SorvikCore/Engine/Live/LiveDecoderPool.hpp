#pragma once

#include "Platform/Audio/AudioClock.hpp"
#include "SorvikCore/Engine/Live/LockFreeRingBuffer.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A few decoder threads shared by every scheduled segment of the live engine. A segment costs a
// thread and buffers only while it is about to be heard or playing: the pool opens, seeks and
// decodes the most urgent due segment first, so threads stay flat however many clips a project
// holds. Jobs are worked by one thread at a time.
class LiveDecoderPool {
public:
    class Job {
    public:
        struct Plan {
            bool isDone = false;       // nothing left to do: retired and dropped
            std::uint64_t workAt = 0;  // clock time from which work() has something to do
            std::uint64_t dryAt = 0;   // clock time its buffered audio runs out: the most urgent first
        };
        virtual ~Job() = default;
        virtual Plan plan(std::uint64_t now) const noexcept = 0;
        // A bounded slice of work; returns early once stop is requested.
        virtual void work(std::stop_token stop) = 0;
        // Frees what the job holds, on a pool thread, once its plan is done.
        virtual void retire() noexcept {}
    };

    LiveDecoderPool(const AudioClock& clock, std::size_t threadCount);
    // Stops the threads; a slice that runs ends at its next step.
    ~LiveDecoderPool();
    LiveDecoderPool(const LiveDecoderPool&) = delete;
    LiveDecoderPool& operator=(const LiveDecoderPool&) = delete;

    // Threads start with the first job. A playback's jobs come in one call: one lock, one wake.
    void submit(std::vector<std::shared_ptr<Job>> jobs);
    void submit(std::shared_ptr<Job> job);
    // A job's plan changed (a buffer was read, a segment was dropped).
    void wake() noexcept;

    // A segment's ring, empty: one handed back before when there is one of that size, so
    // passes that follow each other reuse the same few buffers instead of churning the heap.
    std::unique_ptr<LockFreeRingBuffer<float>> takeRing(std::size_t capacity);
    void giveBackRing(std::unique_ptr<LockFreeRingBuffer<float>> ring) noexcept;

    // For tests and benchmarks: the jobs still held and the threads started.
    std::size_t jobCount() const;
    std::size_t threadCount() const;

    static constexpr std::size_t defaultThreadCount = 4;
    // Rings kept for reuse at most; all are freed once no job is left, and the heaps give back
    // what the decoders freed.
    static constexpr std::size_t keptRings = 12;

private:
    struct Entry {
        std::shared_ptr<Job> job;
        bool isBusy = false;
    };
    void run(std::stop_token stop);

    const AudioClock& clock_;
    const std::size_t maximumThreads_;
    mutable std::mutex mutex_;
    std::condition_variable_any condition_;
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<LockFreeRingBuffer<float>>> spareRings_;
    // Whether the memory freed since the last job was given back: once per stop, not per thread.
    bool isGivenBack_ = true;
    std::vector<std::jthread> threads_;
};
