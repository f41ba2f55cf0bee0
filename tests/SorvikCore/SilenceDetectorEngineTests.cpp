#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "SorvikCore/Engine/SilenceDetectorEngine.hpp"

namespace {

using SilenceDetectorEngine::GateSettings;
using SilenceDetectorEngine::SilenceSpan;

constexpr double rate = 48000.0;

struct Segment {
    double seconds;
    float amplitude; // 0 is digital silence, otherwise a 440 Hz sine of this peak
};

std::vector<float> render(const std::vector<Segment>& segments) {
    std::vector<float> samples;
    for (const Segment& segment : segments) {
        const auto count = static_cast<std::size_t>(std::llround(segment.seconds * rate));
        for (std::size_t index = 0; index < count; ++index) {
            const double phase = 2.0 * std::numbers::pi * 440.0 * static_cast<double>(samples.size()) / rate;
            samples.push_back(segment.amplitude == 0.0f ? 0.0f
                                                        : static_cast<float>(segment.amplitude * std::sin(phase)));
        }
    }
    return samples;
}

struct GateCase {
    std::string name;
    std::vector<Segment> segments;
    GateSettings settings;
    std::vector<SilenceSpan> expected;
};

TEST(SilenceGate, FindsPaddedRunsWithEdgeAndLengthRules) {
    const GateSettings standard{-42.0, 0.45, 0.1};
    const std::vector<GateCase> cases = {
        {"silence between two tones is padded on both sides",
         {{1.0, 0.5f}, {1.0, 0.0f}, {1.0, 0.5f}}, standard, {{1.1, 1.9, -96.0}}},
        {"a run shorter than the minimum is ignored",
         {{0.5, 0.5f}, {0.4, 0.0f}, {2.1, 0.5f}}, standard, {}},
        {"padding can eat a run whole", {{1.0, 0.5f}, {0.2, 0.0f}, {1.0, 0.5f}}, {-42.0, 0.1, 0.1}, {}},
        {"leading silence keeps its start", {{1.0, 0.0f}, {1.0, 0.5f}}, standard, {{0.0, 0.9, -96.0}}},
        {"trailing silence keeps its end", {{1.0, 0.5f}, {1.0, 0.0f}}, standard, {{1.1, 2.0, -96.0}}},
        {"all silence is one region", {{2.0, 0.0f}}, standard, {{0.0, 2.0, -96.0}}},
        {"quiet tone counts as silence with its mean level",
         {{1.0, 0.5f}, {1.0, 0.001f}, {1.0, 0.5f}}, standard,
         {{1.1, 1.9, 20.0 * std::log10(0.001 / std::numbers::sqrt2)}}},
        {"two silences come out in order",
         {{0.5, 0.5f}, {1.0, 0.0f}, {0.5, 0.5f}, {1.0, 0.0f}, {0.5, 0.5f}}, {-42.0, 0.45, 0.0},
         {{0.5, 1.5, -96.0}, {2.0, 3.0, -96.0}}},
    };
    for (const GateCase& gateCase : cases) {
        SCOPED_TRACE(gateCase.name);
        const std::vector<float> samples = render(gateCase.segments);
        const auto spans = SilenceDetectorEngine::detectSilenceSpans(samples, samples, rate, gateCase.settings);
        ASSERT_EQ(spans.size(), gateCase.expected.size());
        for (std::size_t index = 0; index < spans.size(); ++index) {
            EXPECT_NEAR(spans[index].start, gateCase.expected[index].start, 1e-9);
            EXPECT_NEAR(spans[index].end, gateCase.expected[index].end, 1e-9);
            EXPECT_NEAR(spans[index].averageDB, gateCase.expected[index].averageDB, 0.01);
        }
    }
}

TEST(SilenceGate, LevelEqualToThresholdIsSpeech) {
    // 0.125 squares, sums and roots exactly, so the window level is exactly this threshold.
    const std::vector<float> steady(48000, 0.125f);
    const double exactLevel = 20.0 * std::log10(0.125);
    EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(steady, steady, rate, {exactLevel, 0.1, 0.0}).empty());
    EXPECT_EQ(SilenceDetectorEngine::detectSilenceSpans(steady, steady, rate, {exactLevel + 1e-9, 0.1, 0.0}).size(),
              1u);
}

TEST(SilenceGate, LouderChannelDecidesAndShorterChannelLimits) {
    const std::vector<float> tone = render({{1.0, 0.5f}});
    const std::vector<float> quiet(48000, 0.0f);
    EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(quiet, tone, rate, {-42.0, 0.45, 0.1}).empty());
    const std::vector<float> shortQuiet(24000, 0.0f);
    const auto spans = SilenceDetectorEngine::detectSilenceSpans(shortQuiet, quiet, rate, {-42.0, 0.45, 0.1});
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_DOUBLE_EQ(spans[0].end, 0.5);
}

TEST(SilenceGate, EmptyOrUnusableInputGivesNothing) {
    const std::vector<float> quiet(4800, 0.0f);
    const std::vector<float> none;
    for (const double badRate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(quiet, quiet, badRate, {}).empty());
    }
    EXPECT_TRUE(SilenceDetectorEngine::detectSilenceSpans(none, quiet, rate, {}).empty());
    // A window longer than the whole buffer still reads the buffer once.
    EXPECT_EQ(SilenceDetectorEngine::detectSilenceSpans(quiet, quiet, 1e12, {-42.0, 0.0, 0.0}).size(), 0u);
}

} // namespace
