/*
 * Keeps the time in one atomic counter that the advance methods add to, so concurrent advances are
 * not lost.
 */
#include "Platform/Audio/ManualAudioClock.hpp"

#include <cmath>

ManualAudioClock::ManualAudioClock(std::uint64_t startNanoseconds) noexcept : now_(startNanoseconds) {}

std::uint64_t ManualAudioClock::nowNanoseconds() const noexcept {
    return now_.load(std::memory_order_acquire);
}

void ManualAudioClock::advanceNanoseconds(std::uint64_t nanoseconds) noexcept {
    now_.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

void ManualAudioClock::advanceSeconds(double seconds) noexcept {
    // Negative, NaN and infinite values are ignored because they have no valid unsigned nanosecond
    // count; 0.5 adds 500,000,000.
    if (seconds > 0 && std::isfinite(seconds)) {
        advanceNanoseconds(static_cast<std::uint64_t>(std::llround(seconds * 1e9)));
    }
}
