/*
 * Builds the inspector's number texts and decides which values are highlighted. Some texts cut the
 * number through wholePart, while others let the printf format round it, so the two kinds can
 * differ for the same input.
 */
#include "SorvikApp/Views/Parts/InspectorFormats.hpp"

#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"

namespace InspectorFormats {

// This rounds, unlike wholePart: 5.7 gives "+6".
std::string bandGain(double gainDB) { return ZarnNumberFormat::cFormat("%+.0f", gainDB); }

bool isBandGainHighlighted(double gainDB) { return std::abs(gainDB) > 0.2; }

std::string wholePart(double value) {
    // Adding zero turns the -0 of a small negative number into 0.
    return ZarnNumberFormat::fixed(std::trunc(value) + 0.0, 0);
}

std::string highPass(double hertz) { return wholePart(hertz) + " Hz"; }
std::string decibels(double decibels) { return wholePart(decibels) + " dB"; }
// Scaling comes before the cut, since cutting 0.355 itself would leave 0.
std::string percent(double amount) { return wholePart(amount * 100) + "%"; }

std::string compressor(double thresholdDB, double ratio) {
    return wholePart(thresholdDB) + " dB \u00B7 " + ZarnNumberFormat::cFormat("%.1f:1", ratio);
}

std::string limiterCeiling(double ceilingDB) { return ZarnNumberFormat::cFormat("%.1f dBTP", ceilingDB); }

std::string target(double lufs) { return ZarnNumberFormat::cFormat("%.0f", lufs); }

// The limit is exclusive: a stored -15.8 lights the -16 button, -15.75 does not.
bool isTargetActive(double storedLUFS, double buttonLUFS) { return std::abs(storedLUFS - buttonLUFS) < 0.25; }

std::string silenceCount(long long count) { return ZarnNumberFormat::cFormat("%lld", count); }

std::string seconds(double seconds) { return ZarnNumberFormat::cFormat("%.2fs", seconds); }

} // namespace InspectorFormats
