#pragma once

// One second-order filter section in 64-bit floating point, transposed direct form II.
// The denominator is normalised (a0 = 1). A default section is a bypassed identity.
struct DoubleBiquadFilter {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    bool isBypassed = true;

    DoubleBiquadFilter() = default;
    DoubleBiquadFilter(double b0, double b1, double b2, double a1, double a2, bool bypassed) noexcept
        : b0(b0), b1(b1), b2(b2), a1(a1), a2(a2), isBypassed(bypassed) {}

    double process(double x) noexcept {
        if (isBypassed) return x;
        return transposedDirectFormII(x, b0, b1, b2, a1, a2, z1, z2);
    }

    // One step of the section for a sample, or for a vector of samples lane by lane; every
    // caller computes in this one order, so the results agree to the bit.
    template <typename Sample>
    static Sample transposedDirectFormII(Sample x, Sample b0, Sample b1, Sample b2, Sample a1, Sample a2, Sample& z1,
                                         Sample& z2) noexcept {
        const Sample y = b0 * x + z1;
        // z2 joins before the feedback term, so the loop-carried path is one multiply and one
        // subtraction long.
        z1 = b1 * x + z2 - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept {
        z1 = 0.0;
        z2 = 0.0;
    }

    // The two stages of the ITU-R BS.1770 K-weighting filter, for any rate (floored at 8000 Hz).
    static DoubleBiquadFilter kWeightingHighShelf(double sampleRate) noexcept;
    static DoubleBiquadFilter kWeightingRLBHighPass(double sampleRate) noexcept;

    // Audio EQ Cookbook (R. Bristow-Johnson) designs. Outside 1 Hz < f < 0.49 fs, or with a
    // non-positive rate, they give the bypassed identity; a Q below 0.2 acts as 0.2.
    static DoubleBiquadFilter highPass(double frequencyHz, double q, double sampleRate) noexcept;
    // Also the identity when |gainDB| is below 0.05.
    static DoubleBiquadFilter peakingEQ(double frequencyHz, double gainDB, double q, double sampleRate) noexcept;
    // Constant 0 dB peak gain at the centre frequency.
    static DoubleBiquadFilter bandPass(double frequencyHz, double q, double sampleRate) noexcept;

    // Whether the cookbook designs accept this frequency at this rate.
    static bool isDesignable(double frequencyHz, double sampleRate) noexcept;

private:
    double z1 = 0.0;
    double z2 = 0.0;
};
