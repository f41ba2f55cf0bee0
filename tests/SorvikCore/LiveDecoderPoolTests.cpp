#include "SorvikCore/Engine/Live/LiveDecoderPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "Platform/Audio/ManualAudioClock.hpp"
#include "Platform/Memory/ZarnHeap.hpp"
#include "Support/FreedMemory.hpp"

namespace {

// A segment that decodes once: its decoder's packets and frames are freed on the pool's thread.
class DecodeOnce final : public LiveDecoderPool::Job {
public:
    Plan plan(std::uint64_t) const noexcept override { return {done.load(), 0, 0}; }
    void work(std::stop_token) override {
        held = sorvik::test::freedMebibytesBelowAHeldBlock(24);
        kept = sorvik::test::residentAnonymousBytes();
        done = true;
    }
    std::atomic<bool> done = false;
    void* held = nullptr;
    long kept = 0;
};

} // namespace

TEST(LiveDecoderPool, WhatTheDecodersFreedGoesBackOnceNoSegmentIsLeft) {
    if (sorvik::test::sanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator";
    ZarnHeap::keepFreedMemoryShort();
    ManualAudioClock clock;
    LiveDecoderPool pool(clock, 2);
    const auto job = std::make_shared<DecodeOnce>();
    pool.submit(job);
    // Given back on the pool's thread after the job retires: waited for, with a limit.
    long idle = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        idle = sorvik::test::residentAnonymousBytes();
    } while ((!job->done || job->kept - idle <= 16 * sorvik::test::mebibyte) && std::chrono::steady_clock::now() < deadline);
    std::free(job->held);
    ASSERT_TRUE(job->done);
    EXPECT_GT(job->kept - idle, 16 * sorvik::test::mebibyte);
}
