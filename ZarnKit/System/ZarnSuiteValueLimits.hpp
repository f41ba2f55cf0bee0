#pragma once

#include <cstdint>
#include <limits>

// The limits the suite's records apply, and 64-bit arithmetic that saturates: a sibling's
// file may hold any figure, and none may overflow or turn into a not-a-number.
namespace ZarnSuiteValueLimits {

// A not-a-number lands on the lower bound.
inline double clamped(double value, double lower, double upper) noexcept {
    if (!(value >= lower)) return lower;
    return value > upper ? upper : value;
}
inline double atLeast(double value, double lower) noexcept { return value >= lower ? value : lower; }
inline std::int64_t atLeast(std::int64_t value, std::int64_t lower) noexcept { return value >= lower ? value : lower; }
inline std::int64_t clamped(std::int64_t value, std::int64_t lower, std::int64_t upper) noexcept {
    return value < lower ? lower : (value > upper ? upper : value);
}

inline std::int64_t add(std::int64_t left, std::int64_t right) noexcept {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(left, right, &sum)) return sum;
    return right > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
inline std::int64_t subtract(std::int64_t left, std::int64_t right) noexcept {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(left, right, &difference)) return difference;
    return right < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
inline std::int64_t multiply(std::int64_t left, std::int64_t right) noexcept {
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(left, right, &product)) return product;
    return (left < 0) != (right < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// part / whole × 100 within 0...100; 0 when the whole is below 1.
inline double percent(std::int64_t part, std::int64_t whole) noexcept {
    if (whole < 1) return 0;
    return clamped(static_cast<double>(part) / static_cast<double>(whole) * 100.0, 0.0, 100.0);
}

} // namespace ZarnSuiteValueLimits
