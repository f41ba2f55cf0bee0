/*
 * Turns meter, loudness, rate, count and zoom values into bar fractions and short texts, holding
 * no state, so equal input gives equal output; odd input falls back to an empty bar, "-∞" or "--".
 */
#include "SorvikApp/Views/Transport/TelemetryReadouts.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

namespace TelemetryReadouts {

namespace {

// Whole part toward zero, or none when it cannot be a 64-bit integer.
std::string wholeNumber(double value) {
    // The limit lies just under the largest 64-bit integer, about 9.22e18; casting a larger double
    // would be undefined behaviour.
    if (!std::isfinite(value) || !(std::abs(value) < 9.2e18)) return "--";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

} // namespace

double levelFraction(double db) noexcept {
    if (!std::isfinite(db) || db <= -60) return 0;
    // -15 dB gives 45 / 60 = 0.75, and +3 dB gives 1.05, cut to 1.
    return std::clamp((db + 60) / 60, 0.0, 1.0);
}

double displayedLoudness(bool isPlaying, const AudioMeterSnapshot& meters, const LoudnessMeasurement& master) noexcept {
    // A NaN momentary value fails this comparison too and falls through to the integrated
    // loudness.
    if (isPlaying && meters.momentaryLUFS > -69) return meters.momentaryLUFS;
    return master.integratedLUFS;
}

std::string loudnessText(double lufs) {
    // Written as a negation so that NaN also ends here instead of being formatted.
    if (!(lufs > -69.5)) return "-∞ LUFS";
    return ZarnNumberFormat::cFormat("%.1f LUFS", lufs);
}

std::string loudnessTag(bool isPlaying) { return isPlaying ? "M" : "INT"; }

bool isTruePeakHot(double truePeakDBTP) noexcept { return truePeakDBTP > -0.5; }

// 44100 becomes 44.1 and reads "44 kHz".
std::string sampleRateText(double sampleRate) { return wholeNumber(sampleRate / 1000) + " kHz"; }

std::string trackCountText(std::size_t count, ZarnLanguage language) {
    return std::to_string(count) + zarnText(" tracks", " kanal", language);
}

std::string zoomText(double pixelsPerSecond) { return wholeNumber(pixelsPerSecond) + " px/s"; }

} // namespace TelemetryReadouts
