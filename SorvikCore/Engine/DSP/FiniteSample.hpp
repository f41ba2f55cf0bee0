#pragma once

#include <cstdint>
#include <cstring>

// A sample that is infinite or not a number becomes 0. Tested on the exponent bits, so the
// loops that use it still vectorise.
inline float finiteOrZero(float value) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : value;
}
