#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// A bounded single-producer single-consumer queue of trivially copyable values. Storage is
// allocated once at construction; write and read never allocate, lock or wait, so one side may be
// an audio callback. Indices grow without wrapping (64-bit), positions are taken modulo capacity.
template <typename T>
class LockFreeRingBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit LockFreeRingBuffer(std::size_t capacity)
        : capacity_(std::max<std::size_t>(capacity, 1)), storage_(std::make_unique<T[]>(capacity_)) {}

    LockFreeRingBuffer(const LockFreeRingBuffer&) = delete;
    LockFreeRingBuffer& operator=(const LockFreeRingBuffer&) = delete;

    std::size_t capacity() const noexcept { return capacity_; }

    // Producer side: how many values fit now, and a write of at most that many.
    std::size_t writableCount() const noexcept {
        return capacity_ - static_cast<std::size_t>(head_.load(std::memory_order_relaxed) -
                                                    tail_.load(std::memory_order_acquire));
    }
    std::size_t write(const T* values, std::size_t count) noexcept {
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        const std::size_t space = capacity_ - static_cast<std::size_t>(head - tail_.load(std::memory_order_acquire));
        const std::size_t written = std::min(count, space);
        copyIn(head, values, written);
        head_.store(head + written, std::memory_order_release);
        return written;
    }
    bool push(const T& value) noexcept { return write(&value, 1) == 1; }

    // Consumer side: how many values wait, a read of at most that many, and a discard.
    std::size_t readableCount() const noexcept {
        return static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed));
    }
    std::size_t read(T* values, std::size_t count) noexcept {
        const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t available = static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail);
        const std::size_t taken = std::min(count, available);
        copyOut(tail, values, taken);
        tail_.store(tail + taken, std::memory_order_release);
        return taken;
    }
    bool pop(T& value) noexcept { return read(&value, 1) == 1; }
    std::size_t discard(std::size_t count) noexcept {
        const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t available = static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail);
        const std::size_t dropped = std::min(count, available);
        tail_.store(tail + dropped, std::memory_order_release);
        return dropped;
    }

private:
    void copyIn(std::uint64_t position, const T* values, std::size_t count) noexcept {
        const std::size_t start = static_cast<std::size_t>(position % capacity_);
        const std::size_t first = std::min(count, capacity_ - start);
        std::copy_n(values, first, storage_.get() + start);
        if (count > first) {
            std::copy_n(values + first, count - first, storage_.get());
        }
    }
    void copyOut(std::uint64_t position, T* values, std::size_t count) const noexcept {
        const std::size_t start = static_cast<std::size_t>(position % capacity_);
        const std::size_t first = std::min(count, capacity_ - start);
        std::copy_n(storage_.get() + start, first, values);
        if (count > first) {
            std::copy_n(storage_.get(), count - first, values + first);
        }
    }

    const std::size_t capacity_;
    const std::unique_ptr<T[]> storage_;
    // Apart, so producer and consumer do not share a cache line.
    alignas(64) std::atomic<std::uint64_t> head_{0};
    alignas(64) std::atomic<std::uint64_t> tail_{0};
};
