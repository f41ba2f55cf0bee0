/*
 * Turns equaliser settings into per-rate peaking filters and runs them over stereo blocks.
 * Settings taken from a mastering chain are designed into plain coefficients away from the audio
 * thread's filter state. The processor copies those coefficients into its own left and right
 * filters when it is handed a different design, then passes the block through the active bands in
 * series.
 */
#include "SorvikCore/Engine/Live/LiveParametricEQ.hpp"

#include "SorvikCore/Models/MasteringChainSettings.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

LiveEQSettings LiveEQSettings::defaults() {
    LiveEQSettings settings;
    for (std::size_t index = 0; index < bandCount; ++index) {
        settings.bands[index] = {static_cast<float>(SorvikEQBand::standardFrequencies[index]), 0.0f, 1.0f, false};
    }
    return settings;
}

float LiveEQSettings::bandwidthOctaves(double qFactor) noexcept {
    // Written as a negated comparison so that a NaN Q also lands here. Above, Q 2 gives 0.7
    // octaves, and from Q 5.6 up the quarter-octave floor holds.
    if (!(qFactor >= 0.3)) {
        return 4.6666665f;
    }
    return static_cast<float>(std::max(1.4 / qFactor, 0.25));
}

void LiveEQSettings::apply(const MasteringChainSettings& settings) {
    isBypassed = !settings.eqEnabled;
    const std::size_t count = std::min(settings.eqBands.size(), bandCount);
    for (std::size_t index = 0; index < count; ++index) {
        const SorvikEQBand& band = settings.eqBands[index];
        bands[index].frequencyHz = static_cast<float>(band.frequencyHz);
        bands[index].gainDB = static_cast<float>(band.gainDB);
        bands[index].bandwidthOctaves = bandwidthOctaves(band.qFactor);
        // A gain within 0.05 dB of zero costs no filtering: 0.04 dB is bypassed, -0.5 dB runs.
        bands[index].isBypassed = std::fabs(band.gainDB) < 0.05 || !settings.eqEnabled;
    }
}

LiveEQDesign LiveEQDesign::design(const LiveEQSettings& settings, double sampleRate) {
    LiveEQDesign result;
    result.isBypassed = settings.isBypassed;
    for (std::size_t index = 0; index < LiveEQSettings::bandCount; ++index) {
        const LiveEQBandSettings& band = settings.bands[index];
        if (band.isBypassed || !DoubleBiquadFilter::isDesignable(band.frequencyHz, sampleRate)) {
            continue;
        }
        // Bandwidth in octaves to Q, as the Audio EQ Cookbook relates them for a digital peak.
        const double w0 = 2.0 * std::numbers::pi * band.frequencyHz / sampleRate;
        // One octave at 1000 Hz and 48000 Hz gives w0 of about 0.131 and Q of about 1.41.
        const double q = 1.0 / (2.0 * std::sinh(std::numbers::ln2 / 2.0 * band.bandwidthOctaves * w0 / std::sin(w0)));
        result.bands[index] = DoubleBiquadFilter::peakingEQ(band.frequencyHz, band.gainDB, q, sampleRate);
    }
    return result;
}

void LiveParametricEQ::adopt(const LiveEQDesign& design) noexcept {
    for (std::size_t index = 0; index < LiveEQSettings::bandCount; ++index) {
        for (auto* channel : {&left_, &right_}) {
            DoubleBiquadFilter& filter = (*channel)[index];
            const DoubleBiquadFilter& wanted = design.bands[index];
            // A band coming out of bypass still holds history from when it last ran, so it is
            // cleared first. Otherwise only coefficients are copied, because replacing the whole
            // filter would lose the running state.
            if (filter.isBypassed && !wanted.isBypassed) {
                filter.reset();
            }
            filter.b0 = wanted.b0;
            filter.b1 = wanted.b1;
            filter.b2 = wanted.b2;
            filter.a1 = wanted.a1;
            filter.a2 = wanted.a2;
            filter.isBypassed = wanted.isBypassed;
        }
    }
    adopted_ = &design;
}

void LiveParametricEQ::process(float* left, float* right, std::size_t frameCount, const LiveEQDesign& design) noexcept {
    if (adopted_ != &design) {
        adopt(design);
    }
    if (design.isBypassed) {
        return;
    }
    for (std::size_t index = 0; index < LiveEQSettings::bandCount; ++index) {
        DoubleBiquadFilter& filterL = left_[index];
        DoubleBiquadFilter& filterR = right_[index];
        // The left flag answers for both channels, since adopt() sets them alike.
        if (filterL.isBypassed) {
            continue;
        }
        for (std::size_t frame = 0; frame < frameCount; ++frame) {
            left[frame] = static_cast<float>(filterL.process(left[frame]));
            right[frame] = static_cast<float>(filterR.process(right[frame]));
        }
    }
}
