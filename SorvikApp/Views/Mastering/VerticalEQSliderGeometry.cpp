/*
 * Converts values to heights and pointer heights back to values, without keeping state.
 */
#include "SorvikApp/Views/Mastering/VerticalEQSliderGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace VerticalEQSliderGeometry {

double thumbPosition(double value, double lo, double hi, double height) {
    // The floor of 0.0001 prevents a division by zero when lo equals hi.
    return (1 - (value - lo) / std::max(hi - lo, 0.0001)) * height;
}

double thumbCentre(double value, double lo, double hi, double height) {
    const double half = thumbDiameter / 2;
    // The upper limit is applied last: at height 8 the result is 3, although the lower limit is 5.
    return std::min(std::max(thumbPosition(value, lo, hi, height), half), height - half);
}

Bar bar(double value, double lo, double hi, double height) {
    const double middle = height / 2;
    const double thumb = thumbPosition(value, lo, hi, height);
    return {std::min(middle, thumb), std::abs(middle - thumb)};
}

double valueAt(double y, double lo, double hi, double height) {
    const double clamped = std::clamp(y, 0.0, std::max(height, 0.0));
    // Over -12...12 at height 86, y = 20 gives about 6.42, which becomes 6.5.
    const double raw = lo + (hi - lo) * (1 - clamped / std::max(height, 1.0));
    // std::round rounds halves away from zero.
    return std::round(raw / valueStep) * valueStep;
}

} // namespace VerticalEQSliderGeometry
