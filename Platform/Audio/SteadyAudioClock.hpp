/*
 * Gives audio code monotonic nanosecond timestamps through one shared instance for the whole
 * process.
 */
#pragma once

#include "Platform/Audio/AudioClock.hpp"

// The system's monotonic clock (std::chrono::steady_clock).
class SteadyAudioClock final : public AudioClock {
public:
    std::uint64_t nowNanoseconds() const noexcept override;

    static const SteadyAudioClock& shared() noexcept;
};
