#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// BS.1770 stage constants, as derived for arbitrary rates from the tabulated 48 kHz sections.
constexpr double highShelfPiF0 = 5284.078578647628; // π × 1681.974450955533 Hz
constexpr double highShelfVh = 1.5848647011308556;
constexpr double highShelfVb = 1.2587209302325617;
constexpr double highShelfQ = 0.7071752369554196;
constexpr double highPassPiF0 = 119.8061151453059; // π × 38.13547087602444 Hz
constexpr double highPassQ = 0.5003270373238773;

double kWeightingRate(double sampleRate) {
    // A rate that is not a number also lands on the floor.
    return sampleRate > 8000.0 ? sampleRate : 8000.0;
}

struct CookbookAngle {
    double cosine;
    double alpha;
};

CookbookAngle cookbookAngle(double frequencyHz, double q, double sampleRate) {
    const double w0 = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    // Only small Qs are raised; a Q that is not a number stays one.
    const double effectiveQ = q < 0.2 ? 0.2 : q;
    return {std::cos(w0), std::sin(w0) / (2.0 * effectiveQ)};
}

} // namespace

DoubleBiquadFilter DoubleBiquadFilter::kWeightingHighShelf(double sampleRate) noexcept {
    const double k = std::tan(highShelfPiF0 / kWeightingRate(sampleRate));
    const double kOverQ = k / highShelfQ;
    const double a0 = 1.0 + kOverQ + k * k;
    return {(highShelfVh + highShelfVb * kOverQ + k * k) / a0,
            2.0 * (k * k - highShelfVh) / a0,
            (highShelfVh - highShelfVb * kOverQ + k * k) / a0,
            2.0 * (k * k - 1.0) / a0,
            (1.0 - kOverQ + k * k) / a0,
            false};
}

DoubleBiquadFilter DoubleBiquadFilter::kWeightingRLBHighPass(double sampleRate) noexcept {
    const double k = std::tan(highPassPiF0 / kWeightingRate(sampleRate));
    const double kOverQ = k / highPassQ;
    const double a0 = 1.0 + kOverQ + k * k;
    // The numerator stays un-normalised, as in the standard's tabulated section.
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - kOverQ + k * k) / a0, false};
}

bool DoubleBiquadFilter::isDesignable(double frequencyHz, double sampleRate) noexcept {
    // Written as positive tests so that a value that is not a number fails.
    return sampleRate > 0.0 && frequencyHz > 1.0 && frequencyHz < 0.49 * sampleRate;
}

DoubleBiquadFilter DoubleBiquadFilter::highPass(double frequencyHz, double q, double sampleRate) noexcept {
    if (!isDesignable(frequencyHz, sampleRate)) return {};
    const auto [cosine, alpha] = cookbookAngle(frequencyHz, q, sampleRate);
    const double a0 = 1.0 + alpha;
    return {(1.0 + cosine) / 2.0 / a0, -(1.0 + cosine) / a0, (1.0 + cosine) / 2.0 / a0,
            -2.0 * cosine / a0,        (1.0 - alpha) / a0,   false};
}

DoubleBiquadFilter DoubleBiquadFilter::peakingEQ(double frequencyHz, double gainDB, double q,
                                                 double sampleRate) noexcept {
    if (!isDesignable(frequencyHz, sampleRate) || !(std::abs(gainDB) >= 0.05)) return {};
    const double amplitude = std::pow(10.0, gainDB / 40.0);
    const auto [cosine, alpha] = cookbookAngle(frequencyHz, q, sampleRate);
    const double a0 = 1.0 + alpha / amplitude;
    return {(1.0 + alpha * amplitude) / a0, -2.0 * cosine / a0, (1.0 - alpha * amplitude) / a0,
            -2.0 * cosine / a0,             (1.0 - alpha / amplitude) / a0, false};
}

DoubleBiquadFilter DoubleBiquadFilter::bandPass(double frequencyHz, double q, double sampleRate) noexcept {
    if (!isDesignable(frequencyHz, sampleRate)) return {};
    const auto [cosine, alpha] = cookbookAngle(frequencyHz, q, sampleRate);
    const double a0 = 1.0 + alpha;
    return {alpha / a0, 0.0, -alpha / a0, -2.0 * cosine / a0, (1.0 - alpha) / a0, false};
}
