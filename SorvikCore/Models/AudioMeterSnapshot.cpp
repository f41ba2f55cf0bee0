#include "SorvikCore/Models/AudioMeterSnapshot.hpp"

#include <algorithm>
#include <cmath>

const AudioMeterSnapshot& AudioMeterSnapshot::silent() {
    static const AudioMeterSnapshot value{-96.0, -96.0, -96.0, -96.0, -70.0, -70.0, -96.0, false};
    return value;
}

double AudioMeterSnapshot::normalizedBarLevel(double db, double floorDB) noexcept {
    if (!std::isfinite(db)) return 0.0;
    if (std::isnan(floorDB) || db <= floorDB) return 0.0;
    const double fraction = (db - floorDB) / std::abs(floorDB);
    // An infinite floor makes the fraction not a number: an empty bar.
    if (std::isnan(fraction)) return 0.0;
    return std::clamp(fraction, 0.0, 1.0);
}
