/*
 * Tests the double-precision biquad section: its sample processing, bypass and reset, and the
 * factory functions that design its coefficients. Processing is checked with exact sample values,
 * while designs are checked through their coefficients, their computed frequency response or the
 * energy of a filtered sine. Designs outside their valid range are expected to return a bypassed
 * identity section, which isIdentity recognises.
 */
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Asks for both the bypass flag and pass-through coefficients, so clearing the flag on such a
// section would still leave the signal unchanged.
bool isIdentity(const DoubleBiquadFilter& filter) {
    return filter.isBypassed && filter.b0 == 1 && filter.b1 == 0 && filter.b2 == 0 && filter.a1 == 0 &&
           filter.a2 == 0;
}

// Magnitude response in dB of the section's transfer function at one frequency.
double responseDB(const DoubleBiquadFilter& filter, double frequencyHz, double sampleRate) {
    // This is z to the power -1 on the unit circle; a quarter of the sample rate, for example,
    // gives an angle of -π/2. The coefficients are taken as already divided by a0, hence the plain
    // 1.0 in the denominator below.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const auto response = (filter.b0 + filter.b1 * z1 + filter.b2 * z2) / (1.0 + filter.a1 * z1 + filter.a2 * z2);
    return 20.0 * std::log10(std::abs(response));
}

// Returns an active high-pass whose state is no longer zero, so tests can tell whether that state
// is kept or cleared. The input is fixed, so each call gives the same state.
DoubleBiquadFilter processedSection() {
    DoubleBiquadFilter filter = DoubleBiquadFilter::highPass(100, 0.7, 48000);
    for (int i = 0; i < 50; ++i) filter.process(std::sin(i * 0.3));
    return filter;
}

} // namespace

TEST(DoubleBiquadFilter, DefaultSectionIsAStatelessIdentity) {
    DoubleBiquadFilter filter;
    EXPECT_TRUE(isIdentity(filter));
    for (const double x : {0.5, -1.0, 3.0, notANumber}) {
        const double y = filter.process(x);
        // NaN never equals itself, so it needs its own test to count as passed through.
        EXPECT_TRUE(y == x || (std::isnan(x) && std::isnan(y)));
    }
    // The state stayed at zero: once active, the first output is b0·x alone.
    filter.b0 = 0.5;
    filter.b1 = 0.25;
    filter.a1 = 0.125;
    filter.isBypassed = false;
    // The last input in the loop was NaN. Had it entered the state, this output would be NaN
    // instead of 0.5 · 2 = 1.
    EXPECT_EQ(filter.process(2.0), 1.0);
}

TEST(DoubleBiquadFilter, ProcessIsTransposedDirectFormTwo) {
    // The arguments are b0, b1, b2, a1, a2 and the bypass flag. All values are sums of powers of
    // two, so the results are exact and can be compared without a tolerance.
    DoubleBiquadFilter filter(0.5, 0.25, 0.125, -0.5, 0.25, false);
    // Hand-computed: y0 = 0.5; z1 = 0.25 + 0.25 = 0.5, z2 = 0.125 - 0.125 = 0;
    // y1 = 0.5·0 + 0.5 = 0.5; z1 = 0 + 0.25 + 0 = 0.25, z2 = 0 - 0.125 = -0.125; y2 = 0.25.
    EXPECT_EQ(filter.process(1.0), 0.5);
    EXPECT_EQ(filter.process(0.0), 0.5);
    EXPECT_EQ(filter.process(0.0), 0.25);
}

TEST(DoubleBiquadFilter, BypassKeepsStateAndClearingItResumes) {
    DoubleBiquadFilter reference = processedSection();
    // The copy takes over the running state too, so both sections start from the same point.
    DoubleBiquadFilter bypassed = reference;
    bypassed.isBypassed = true;
    // A thousand samples pass while bypassed; if one of them reached the state, the comparison
    // with the reference below would drift apart.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(bypassed.process(i * 0.01), i * 0.01);
    bypassed.isBypassed = false;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bypassed.process(0.3), reference.process(0.3));
}

TEST(DoubleBiquadFilter, ResetClearsStateOnly) {
    DoubleBiquadFilter filter = processedSection();
    const DoubleBiquadFilter designed = DoubleBiquadFilter::highPass(100, 0.7, 48000);
    filter.reset();
    EXPECT_EQ(filter.b0, designed.b0);
    EXPECT_EQ(filter.a2, designed.a2);
    // With the state cleared the first output is b0 times the input and nothing else, while the
    // design is still in force.
    EXPECT_EQ(filter.process(0.75), designed.b0 * 0.75);
}

TEST(DoubleBiquadFilter, KWeightingAt48kHzHasTheTabulatedCoefficients) {
    const DoubleBiquadFilter shelf = DoubleBiquadFilter::kWeightingHighShelf(48000);
    // These are the 48 kHz values printed in ITU-R BS.1770, so the design formula must reproduce
    // them to within 1e-12.
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-12);
    EXPECT_FALSE(shelf.isBypassed);

    const DoubleBiquadFilter highPass = DoubleBiquadFilter::kWeightingRLBHighPass(48000);
    // The numerator is exactly 1, -2, 1 and is not scaled by the normalisation, so these three are
    // compared exactly.
    EXPECT_EQ(highPass.b0, 1.0);
    EXPECT_EQ(highPass.b1, -2.0);
    EXPECT_EQ(highPass.b2, 1.0);
    EXPECT_NEAR(highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR(highPass.a2, 0.99007225036621, 1e-12);
    EXPECT_FALSE(highPass.isBypassed);
}

TEST(DoubleBiquadFilter, KWeightingRatesBelowTheFloorDesignAs8000Hz) {
    const DoubleBiquadFilter floor = DoubleBiquadFilter::kWeightingHighShelf(8000);
    const DoubleBiquadFilter floorHighPass = DoubleBiquadFilter::kWeightingRLBHighPass(8000);
    // Zero, negative and NaN rates also end up at the 8000 Hz design, so a bad rate still gives
    // usable coefficients.
    for (const double rate : {4000.0, 0.0, -48000.0, notANumber}) {
        const DoubleBiquadFilter shelf = DoubleBiquadFilter::kWeightingHighShelf(rate);
        EXPECT_EQ(shelf.b0, floor.b0) << rate;
        EXPECT_EQ(shelf.a2, floor.a2) << rate;
        EXPECT_EQ(DoubleBiquadFilter::kWeightingRLBHighPass(rate).a1, floorHighPass.a1) << rate;
    }
}

TEST(DoubleBiquadFilter, KWeightingGainsAbout0691dBAt997Hz) {
    DoubleBiquadFilter shelf = DoubleBiquadFilter::kWeightingHighShelf(48000);
    DoubleBiquadFilter highPass = DoubleBiquadFilter::kWeightingRLBHighPass(48000);
    double inputEnergy = 0;
    double outputEnergy = 0;
    for (int i = 0; i < 96000; ++i) {
        const double x = std::sin(2 * std::numbers::pi * 997 * i / 48000.0);
        const double y = highPass.process(shelf.process(x));
        // Leaves out the first second. The second that is measured holds exactly 997 cycles, so a
        // partial cycle cannot skew the energy ratio.
        if (i < 48000) continue; // past the settling
        inputEnergy += x * x;
        outputEnergy += y * y;
    }
    // This is the gain that the -0.691 constant in the BS.1770 loudness formula cancels at this
    // frequency. Energies are already squared, hence 10 and not 20 times the logarithm.
    EXPECT_NEAR(10 * std::log10(outputEnergy / inputEnergy), 0.691, 0.002);
}

TEST(DoubleBiquadFilter, CookbookDesignsHaveTheirGainAtTheirFrequency) {
    // At its cutoff a second-order high-pass has a gain equal to Q, and 20 · log10(0.7071) =
    // -3.0103 dB.
    const double q = 1 / std::sqrt(2.0);
    // An octave below the cutoff the expected power is 1 / (1 + 2^4) = 1/17, or -12.30 dB. Peaking
    // sections reach their set gain at the centre, and the band-pass peaks at 0 dB.
    const struct {
        std::string name;
        DoubleBiquadFilter filter;
        double frequencyHz;
        double sampleRate;
        double expectedDB;
    } cases[] = {
        {"high-pass at its cutoff", DoubleBiquadFilter::highPass(80, q, 48000), 80, 48000, -3.0103},
        {"high-pass an octave below", DoubleBiquadFilter::highPass(80, q, 48000), 40, 48000, -12.30},
        {"high-pass in its passband", DoubleBiquadFilter::highPass(80, q, 48000), 8000, 48000, 0.0},
        {"peaking boost at its centre", DoubleBiquadFilter::peakingEQ(1000, 6, 1.4, 44100), 1000, 44100, 6.0},
        {"peaking cut at its centre", DoubleBiquadFilter::peakingEQ(3200, -4.5, 1.1, 48000), 3200, 48000, -4.5},
        {"peaking far from its centre", DoubleBiquadFilter::peakingEQ(3200, 8, 2, 48000), 100, 48000, 0.0},
        {"band-pass at its centre", DoubleBiquadFilter::bandPass(6800, 2, 48000), 6800, 48000, 0.0},
        // The analog prototype gives -17.6 dB; the bilinear transform narrows the band a little.
        {"band-pass two octaves below", DoubleBiquadFilter::bandPass(6800, 2, 48000), 1700, 48000, -18.2},
    };
    for (const auto& example : cases) {
        EXPECT_FALSE(example.filter.isBypassed) << example.name;
        EXPECT_NEAR(responseDB(example.filter, example.frequencyHz, example.sampleRate), example.expectedDB, 0.05)
            << example.name;
    }
}

// A frequency must lie above 1 Hz and below 0.49 of the sample rate, both exclusive. At 44100 Hz
// the upper bound is 21609, so 21608 is still designed; at 13900 Hz it is 6811, which leaves room
// for 6800. A peaking gain counts as none when its size is below 0.05 dB, so 0.04 gives the
// identity and -0.05 does not.
TEST(DoubleBiquadFilter, CookbookDesignsOutsideTheirRangeAreTheIdentity) {
    const struct {
        std::string name;
        DoubleBiquadFilter filter;
        bool identity;
    } cases[] = {
        {"high-pass at 0.49 fs", DoubleBiquadFilter::highPass(22000, 0.707, 44100), true},
        {"high-pass just below 0.49 fs", DoubleBiquadFilter::highPass(21608, 0.707, 44100), false},
        {"high-pass at exactly 1 Hz", DoubleBiquadFilter::highPass(1, 0.707, 44100), true},
        {"high-pass just above 1 Hz", DoubleBiquadFilter::highPass(1.01, 0.707, 44100), false},
        {"high-pass with no rate", DoubleBiquadFilter::highPass(80, 0.707, 0), true},
        {"high-pass with a NaN frequency", DoubleBiquadFilter::highPass(notANumber, 0.707, 44100), true},
        {"high-pass with a NaN rate", DoubleBiquadFilter::highPass(80, 0.707, notANumber), true},
        {"peaking at 0.04 dB", DoubleBiquadFilter::peakingEQ(1000, 0.04, 1, 48000), true},
        {"peaking at -0.05 dB", DoubleBiquadFilter::peakingEQ(1000, -0.05, 1, 48000), false},
        {"peaking with a NaN gain", DoubleBiquadFilter::peakingEQ(1000, notANumber, 1, 48000), true},
        {"peaking at 16 kHz and 22.05 kHz", DoubleBiquadFilter::peakingEQ(16000, 3, 1, 22050), true},
        {"band-pass at 6800 Hz and 8 kHz", DoubleBiquadFilter::bandPass(6800, 2, 8000), true},
        {"band-pass at 6800 Hz and 13.9 kHz", DoubleBiquadFilter::bandPass(6800, 2, 13900), false},
    };
    for (const auto& example : cases) EXPECT_EQ(isIdentity(example.filter), example.identity) << example.name;
}

// Q values below 0.2, negative ones included, are raised to 0.2, so the coefficients must match
// exactly and not just closely.
TEST(DoubleBiquadFilter, SmallQActsAsTheLowestQ) {
    const auto low = DoubleBiquadFilter::peakingEQ(500, 3, 0.1, 48000);
    const auto lowest = DoubleBiquadFilter::peakingEQ(500, 3, 0.2, 48000);
    EXPECT_EQ(low.b0, lowest.b0);
    EXPECT_EQ(low.b2, lowest.b2);
    EXPECT_EQ(low.a2, lowest.a2);
    EXPECT_EQ(DoubleBiquadFilter::highPass(500, -3, 48000).a2, DoubleBiquadFilter::highPass(500, 0.2, 48000).a2);
}
