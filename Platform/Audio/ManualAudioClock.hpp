#pragma once

#include "Platform/Audio/AudioClock.hpp"

#include <atomic>

// A clock that moves only when told to; any thread may read it while another advances it.
class ManualAudioClock final : public AudioClock {
public:
    explicit ManualAudioClock(std::uint64_t startNanoseconds = 1'000'000'000) noexcept;

    std::uint64_t nowNanoseconds() const noexcept override;
    void advanceNanoseconds(std::uint64_t nanoseconds) noexcept;
    void advanceSeconds(double seconds) noexcept;

private:
    std::atomic<std::uint64_t> now_;
};
