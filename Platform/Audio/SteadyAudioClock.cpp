/*
 * Reads std::chrono::steady_clock as nanoseconds since that clock's epoch, through a single shared
 * instance built on first use.
 */
#include "Platform/Audio/SteadyAudioClock.hpp"

#include <chrono>

std::uint64_t SteadyAudioClock::nowNanoseconds() const noexcept {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

const SteadyAudioClock& SteadyAudioClock::shared() noexcept {
    static const SteadyAudioClock clock;
    return clock;
}
