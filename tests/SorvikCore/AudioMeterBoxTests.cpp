#include "SorvikCore/Engine/Live/AudioMeterBox.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<float> sine(double amplitude, double frequency, std::size_t frames, double rate, std::size_t offset = 0) {
    std::vector<float> samples(frames);
    for (std::size_t index = 0; index < frames; ++index) {
        samples[index] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(index + offset) / rate));
    }
    return samples;
}

void feedSine(AudioMeterBox& box, double amplitude, std::size_t buffers, double rate = 48000, std::size_t frames = 1024) {
    for (std::size_t buffer = 0; buffer < buffers; ++buffer) {
        const auto samples = sine(amplitude, 997, frames, rate, buffer * frames);
        box.updatePlaybackBuffer(samples.data(), samples.data(), frames, rate);
    }
}

} // namespace

TEST(AudioMeterBox, LevelsOfSilenceHalfScaleAndFullScale) {
    AudioMeterBox box;
    EXPECT_EQ(box.snapshot(), AudioMeterSnapshot::silent());

    const std::vector<float> silence(1024, 0.0f);
    box.updatePlaybackBuffer(silence.data(), silence.data(), silence.size(), 48000);
    EXPECT_EQ(box.snapshot(), AudioMeterSnapshot::silent());

    const auto half = sine(0.5, 1000, 4800, 48000);
    box.updatePlaybackBuffer(half.data(), half.data(), half.size(), 48000);
    AudioMeterSnapshot meters = box.snapshot();
    EXPECT_NEAR(meters.leftPeakDB, -6.02, 0.01);
    EXPECT_NEAR(meters.rightPeakDB, -6.02, 0.01);
    EXPECT_NEAR(meters.leftRMSDB, -9.03, 0.01);
    EXPECT_NEAR(meters.rightRMSDB, -9.03, 0.01);
    EXPECT_FALSE(meters.isClipping);

    AudioMeterBox full;
    feedSine(full, 1.0, 150);
    meters = full.snapshot();
    EXPECT_NEAR(meters.leftPeakDB, 0.0, 0.01);
    EXPECT_TRUE(meters.isClipping);
    EXPECT_NEAR(meters.momentaryLUFS, 0.0, 0.1);
    EXPECT_NEAR(meters.shortTermLUFS, 0.0, 0.1);
}

TEST(AudioMeterBox, LevelAndClippingThresholds) {
    struct Case {
        float linear;
        double expectedDB;
        bool clipping;
    };
    // Just above 0.00001 the level stays at the -96 floor instead of dropping below it.
    const Case cases[] = {{0.99f, 20 * std::log10(0.99f), true},
                          {0.9899f, 20 * std::log10(0.9899f), false},
                          {0.00001f, -96.0, false},
                          {0.0000101f, -96.0, false},
                          {0.0000158f, -96.0, false},
                          {0.0000175f, 20 * std::log10(0.0000175f), false},
                          {0.0f, -96.0, false}};
    for (const Case& item : cases) {
        AudioMeterBox box;
        std::vector<float> left(256, 0.0f);
        left[100] = -item.linear;
        box.updatePlaybackBuffer(left.data(), left.data(), left.size(), 48000);
        const AudioMeterSnapshot meters = box.snapshot();
        EXPECT_NEAR(meters.leftPeakDB, item.expectedDB, 1e-4) << item.linear;
        EXPECT_EQ(meters.isClipping, item.clipping) << item.linear;
    }
    double previous = -96.0;
    for (float linear = 0.000005f; linear < 0.001f; linear *= 1.01f) {
        const double level = AudioMeterBox::levelDB(linear);
        EXPECT_GE(level, previous) << linear;
        previous = level;
    }
}

TEST(AudioMeterBox, OneChannelBufferReadsAsBothSidesAndCountsTwiceInLoudness) {
    AudioMeterBox mono;
    AudioMeterBox stereo;
    for (std::size_t buffer = 0; buffer < 30; ++buffer) {
        const auto left = sine(0.25, 997, 1024, 48000, buffer * 1024);
        const auto right = sine(0.1, 997, 1024, 48000, buffer * 1024);
        mono.updatePlaybackBuffer(left.data(), nullptr, left.size(), 48000);
        stereo.updatePlaybackBuffer(left.data(), right.data(), left.size(), 48000);
    }
    const AudioMeterSnapshot monoMeters = mono.snapshot();
    EXPECT_DOUBLE_EQ(monoMeters.rightPeakDB, monoMeters.leftPeakDB);
    EXPECT_DOUBLE_EQ(monoMeters.rightRMSDB, monoMeters.leftRMSDB);
    // Doubled left energy: 10·log10(2) louder than the left alone, and louder than left + a quieter right.
    EXPECT_GT(monoMeters.momentaryLUFS, stereo.snapshot().momentaryLUFS);
    EXPECT_NEAR(monoMeters.momentaryLUFS, 20 * std::log10(0.25 / std::sqrt(2.0)) + 10 * std::log10(2.0), 0.1);
}

TEST(AudioMeterBox, MomentaryAndShortTermWindowsHoldTheirBuffers) {
    // 1024-frame buffers at 48 kHz: the momentary window is 19 buffers, the short-term one 140.
    AudioMeterBox box;
    feedSine(box, 0.5, 200);
    const std::vector<float> silence(1024, 0.0f);
    for (int buffer = 1; buffer <= 140; ++buffer) {
        box.updatePlaybackBuffer(silence.data(), silence.data(), silence.size(), 48000);
        const AudioMeterSnapshot meters = box.snapshot();
        // The last loud buffer leaving a window drops it from about -20 LUFS to the filter's tail.
        EXPECT_EQ(meters.momentaryLUFS < -40.0, buffer >= 19) << buffer;
        EXPECT_EQ(meters.shortTermLUFS < -40.0, buffer >= 140) << buffer;
    }
}

TEST(AudioMeterBox, ResetAndRateChangeRestartTheLoudnessHistory) {
    AudioMeterBox box;
    feedSine(box, 0.5, 50);
    box.updateInputPeak(-12.0);
    box.resetPlaybackMeters();
    AudioMeterSnapshot meters = box.snapshot();
    AudioMeterSnapshot expected = AudioMeterSnapshot::silent();
    expected.inputPeakDB = -12.0;
    EXPECT_EQ(meters, expected);

    // After the reset only the new buffer counts: one quiet buffer, not the loud history.
    // The filters keep their state, so only the loud history's tail in the first buffer remains.
    feedSine(box, 0.01, 40);
    EXPECT_LT(box.snapshot().shortTermLUFS, -38.0);

    // A new rate empties the history as well; a rate within 1 Hz does not.
    AudioMeterBox rates;
    feedSine(rates, 0.5, 50, 48000);
    feedSine(rates, 0.01, 40, 44100);
    EXPECT_LT(rates.snapshot().shortTermLUFS, -38.0);
    feedSine(rates, 0.5, 40, 44100.5);
    // Forty loud and forty quiet buffers: the quiet ones stay in the window (alone, -6.7).
    EXPECT_NEAR(rates.snapshot().shortTermLUFS, -6.7 - 10 * std::log10(2.0), 0.7);
}
