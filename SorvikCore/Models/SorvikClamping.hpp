#pragma once

// Limits shared by the model's constructors. A not-a-number always lands on the
// lower bound, so no constructor lets one through into a project.

inline double clampedToRange(double value, double lower, double upper) noexcept {
    if (!(value >= lower)) {
        return lower;
    }
    return value > upper ? upper : value;
}

inline double atLeast(double value, double lower) noexcept {
    return value >= lower ? value : lower;
}

// Ascending order that stays a strict weak order when a file smuggles in a
// not-a-number: those sort last, so sorting never misbehaves.
inline bool orderedBefore(double left, double right) noexcept {
    if (left != left) {
        return false;
    }
    return right != right || left < right;
}
