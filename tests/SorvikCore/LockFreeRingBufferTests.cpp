/*
 * Checks that a bounded ring gives back what it was given, in order and without loss, first on one
 * thread and then between two. The data is a running count, so a dropped, repeated or swapped
 * value differs from the reader's own count. Partial writes and reads are normal results, and the
 * caller goes on from the returned count.
 */
#include "SorvikCore/Engine/Live/LockFreeRingBuffer.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(LockFreeRingBuffer, WritesAndReadsAcrossTheWrapInBoundedAmounts) {
    LockFreeRingBuffer<int> ring(5);
    int next = 0;
    int expected = 0;
    // (values offered, values asked back): the ring keeps at most five and returns them in order.
    const std::vector<std::pair<int, int>> steps{{3, 2}, {4, 1}, {9, 9}, {2, 0}, {5, 5}, {1, 3}};
    for (const auto& [offered, asked] : steps) {
        std::vector<int> values(static_cast<std::size_t>(offered));
        for (int& value : values) {
            value = next++;
        }
        const std::size_t free = ring.writableCount();
        const std::size_t written = ring.write(values.data(), values.size());
        EXPECT_EQ(written, std::min<std::size_t>(free, values.size()));
        // Takes back the numbers that did not fit, so the next offer starts with them. In the
        // third step nine are offered with one slot free: next goes from 7 to 16 and back to 8.
        next -= offered - static_cast<int>(written);
        EXPECT_LE(ring.readableCount(), 5u);
        std::vector<int> out(static_cast<std::size_t>(asked));
        const std::size_t taken = ring.read(out.data(), out.size());
        for (std::size_t index = 0; index < taken; ++index) {
            EXPECT_EQ(out[index], expected++);
        }
    }
    // The last read has emptied the ring: next and expected are both 14, so discard must report 0,
    // not the 100 asked for.
    EXPECT_EQ(ring.discard(100), static_cast<std::size_t>(next - expected));
    EXPECT_EQ(ring.readableCount(), 0u);
}

TEST(LockFreeRingBufferThreadSanitizerStress, ProducerAndConsumerThreadsPassASequenceIntact) {
    LockFreeRingBuffer<std::uint32_t> ring(97);
    constexpr std::uint32_t total = 2'000'000;
    // Declared after the ring, so the thread is joined before the ring is destroyed.
    std::jthread producer([&] {
        std::uint32_t chunk[13];
        std::uint32_t sent = 0;
        while (sent < total) {
            const std::uint32_t count = std::min<std::uint32_t>(13, total - sent);
            for (std::uint32_t index = 0; index < count; ++index) {
                chunk[index] = sent + index;
            }
            std::uint32_t offset = 0;
            while (offset < count) {
                offset += static_cast<std::uint32_t>(ring.write(chunk + offset, count - offset));
            }
            sent += count;
        }
    });
    std::uint32_t received = 0;
    std::uint32_t chunk[29];
    bool inOrder = true;
    while (received < total) {
        const std::size_t taken = ring.read(chunk, 29);
        for (std::size_t index = 0; index < taken; ++index) {
            inOrder = inOrder && chunk[index] == received++;
        }
    }
    EXPECT_TRUE(inOrder);
}
