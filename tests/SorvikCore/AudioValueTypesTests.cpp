/*
 * Pins down the edge behaviour of four small audio value types: how a stereo buffer repairs uneven
 * channels and bad sample rates, how loudness values are turned into text and JSON, and how a
 * meter level is scaled to a bar. The tests need no engine, device or files and share only the two
 * non-finite constants. Most walk a table of inputs and expected results and add the input to the
 * failure message.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSONError.hpp"
#include "SorvikCore/Models/AudioMeterSnapshot.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "SorvikCore/Models/StemSeparationResult.hpp"
#include "SorvikCore/Models/StereoPCMBuffer.hpp"

namespace {
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

// The left channel counts 0 to 99 and the right has 60 samples. Cutting at the end leaves samples
// 0 to 59, so the last one kept is 59; cutting at the front would leave 40 to 99.
TEST(StereoPCMBuffer, UnevenChannelsAreCutToTheShorterKeepingTheFirstSamples) {
    std::vector<float> left(100);
    for (int i = 0; i < 100; ++i) left[i] = static_cast<float>(i);
    const StereoPCMBuffer buffer(left, std::vector<float>(60, 0.5f), 44100);
    EXPECT_EQ(buffer.frameCount(), 60u);
    ASSERT_EQ(buffer.left.size(), 60u);
    EXPECT_EQ(buffer.right.size(), 60u);
    EXPECT_EQ(buffer.left.front(), 0.0f);
    EXPECT_EQ(buffer.left.back(), 59.0f);
}

TEST(StereoPCMBuffer, SampleRateIsRaisedToTheFloor) {
    // The floor is 8000 Hz: 7999 is raised and 44100 is kept. NaN compares false with any number,
    // so a plain "below the floor" test would let it through, yet it must end at 8000 too. Both
    // constructors, the one with two channels and the mono one, have to apply the rule.
    const struct {
        double given;
        double stored;
    } cases[] = {{0, 8000}, {7999, 8000}, {notANumber, 8000}, {-infinity, 8000}, {44100, 44100}};
    for (const auto& example : cases) {
        EXPECT_EQ(StereoPCMBuffer({}, {}, example.given).sampleRate, example.stored) << example.given;
        EXPECT_EQ(StereoPCMBuffer(std::vector<float>{}, example.given).sampleRate, example.stored) << example.given;
    }
}

TEST(StereoPCMBuffer, MonoFillsBothChannels) {
    const StereoPCMBuffer buffer(std::vector<float>{0.25f, -0.5f, 1.0f}, 48000);
    EXPECT_EQ(buffer.left, (std::vector<float>{0.25f, -0.5f, 1.0f}));
    EXPECT_EQ(buffer.right, buffer.left);
    // A frame is one sample per channel, so three mono samples make 3 frames, not 6.
    EXPECT_DOUBLE_EQ(buffer.duration(), 3.0 / 48000);
}

TEST(StereoPCMBuffer, DerivedLengthsFollowLaterEditsOfTheFields) {
    StereoPCMBuffer buffer({}, {}, 48000);
    EXPECT_EQ(buffer.frameCount(), 0u);
    EXPECT_EQ(buffer.duration(), 0.0);

    // The fields are public and can become uneven after construction. The frame count is then the
    // shorter channel, 24000, and the duration 24000 / 48000 = 0.5 s.
    buffer.left.assign(48000, 0.0f);
    buffer.right.assign(24000, 0.0f);
    EXPECT_EQ(buffer.frameCount(), 24000u);
    EXPECT_DOUBLE_EQ(buffer.duration(), 0.5);
    // Writing the field directly skips the constructor's floor, so duration has to guard its own
    // division and gives 0 for a rate that is zero, negative or NaN.
    for (const double rate : {0.0, -1.0, notANumber}) {
        buffer.sampleRate = rate;
        EXPECT_EQ(buffer.duration(), 0.0) << rate;
    }
}

TEST(StemSeparationResult, StoresBothBuffersUnchanged) {
    // The samples and the rates all differ, so swapped buffers or swapped channels would show up
    // below.
    const StemSeparationResult result(StereoPCMBuffer({1.0f}, {2.0f}, 44100), StereoPCMBuffer({3.0f}, {4.0f}, 22050));
    EXPECT_EQ(result.centerVocal.right, std::vector<float>{2.0f});
    EXPECT_EQ(result.sideInstrumental.left, std::vector<float>{3.0f});
    EXPECT_EQ(result.sideInstrumental.sampleRate, 22050);
}

TEST(LoudnessMeasurement, FormattedTextsCutOffOnTheUnroundedValue) {
    // The cut to the infinity sign looks at the raw value, not the printed one. For the true peak,
    // -89.95 still prints as -90.0, while an exact -90.0 is cut. The integrated text is cut much
    // earlier: -69.5 is already infinite and -69.4 is not.
    const struct {
        double value;
        const char* integrated;
        const char* truePeak;
    } cases[] = {
        {-69.5, "-\u221E LUFS", "-69.5 dBTP"},
        {-69.4, "-69.4 LUFS", "-69.4 dBTP"},
        {-16.04, "-16.0 LUFS", "-16.0 dBTP"},
        {-1.23, "-1.2 LUFS", "-1.2 dBTP"},
        {-1.25, "-1.2 LUFS", "-1.2 dBTP"}, // binary -1.25 rounds to even, as printf does
        {0.06, "0.1 LUFS", "0.1 dBTP"},
        {-89.95, "-\u221E LUFS", "-90.0 dBTP"},
        {-90.0, "-\u221E LUFS", "-\u221E dBTP"},
        {-120.0, "-\u221E LUFS", "-\u221E dBTP"},
    };
    for (const auto& example : cases) {
        LoudnessMeasurement measurement;
        measurement.integratedLUFS = example.value;
        measurement.truePeakDBTP = example.value;
        EXPECT_EQ(measurement.formattedIntegrated(), example.integrated) << example.value;
        EXPECT_EQ(measurement.formattedTruePeak(), example.truePeak) << example.value;
    }
}

TEST(LoudnessMeasurement, JSONRoundTripsWithTheFieldNamesAsKeys) {
    // Seven different values, so two swapped keys cannot go unnoticed. They are exact in binary,
    // which lets the round trip be compared for equality.
    const LoudnessMeasurement measurement{-16.25, -14.5, -12.0, -1.5, -20.125, -2.0, 93.5};
    const nlohmann::json json = measurement;
    EXPECT_EQ(json, nlohmann::json::parse(R"({"integratedLUFS":-16.25,"shortTermLUFS":-14.5,
        "momentaryLUFS":-12.0,"truePeakDBTP":-1.5,"rmsDB":-20.125,"peakDB":-2.0,"duration":93.5})"));
    EXPECT_EQ(json.get<LoudnessMeasurement>(), measurement);
    EXPECT_EQ(LoudnessMeasurement::fromJSON(json), measurement);
}

TEST(LoudnessMeasurement, JSONDecodeFailsOnAMissingOrNonNumericKey) {
    const nlohmann::json complete = LoudnessMeasurement{}.toJSON();
    for (const char* key : {"integratedLUFS", "shortTermLUFS", "momentaryLUFS", "truePeakDBTP", "rmsDB", "peakDB",
                            "duration"}) {
        // Starts from a complete object again, so the failure can come only from the one key that
        // was removed or mistyped. A number inside a string, a boolean and null all count as wrong
        // types, and the error has to be ZarnJSONError.
        nlohmann::json missing = complete;
        missing.erase(key);
        EXPECT_THROW(LoudnessMeasurement::fromJSON(missing), ZarnJSONError) << key;
        for (const nlohmann::json& wrong : {nlohmann::json("1.0"), nlohmann::json(true), nlohmann::json(nullptr)}) {
            nlohmann::json mistyped = complete;
            mistyped[key] = wrong;
            EXPECT_THROW(LoudnessMeasurement::fromJSON(mistyped), ZarnJSONError) << key << " = " << wrong;
        }
    }
    EXPECT_THROW(LoudnessMeasurement::fromJSON(nlohmann::json::array()), ZarnJSONError);
}

TEST(AudioMeterSnapshot, SilentIsTheMetersAtRest) {
    EXPECT_EQ(AudioMeterSnapshot::silent(),
              (AudioMeterSnapshot{-96, -96, -96, -96, -70, -70, -96, false}));
    // Differs from the resting state in the flag alone, which shows that equality takes isClipping
    // into account.
    AudioMeterSnapshot clipping = AudioMeterSnapshot::silent();
    clipping.isClipping = true;
    EXPECT_NE(clipping, AudioMeterSnapshot::silent());
}

TEST(AudioMeterSnapshot, NormalizedBarLevel) {
    // The level is the share of the way from the floor up to 0 dB: -30 over -60 gives (-30 + 60) /
    // 60 = 0.5. Values outside are clamped, so 6 gives 1 and -75 gives 0. A non-finite level or
    // floor gives 0, even plus infinity, which clamping alone would turn into a full bar.
    const struct {
        double db;
        double floorDB;
        double level;
    } cases[] = {
        {-60, -60, 0},   {-30, -60, 0.5},      {0, -60, 1},        {6, -60, 1},  {-75, -60, 0},
        {notANumber, -60, 0}, {-infinity, -60, 0}, {infinity, -60, 0}, {-30, notANumber, 0},
        {-30, -infinity, 0},
    };
    for (const auto& example : cases) {
        EXPECT_DOUBLE_EQ(AudioMeterSnapshot::normalizedBarLevel(example.db, example.floorDB), example.level)
            << example.db << " over " << example.floorDB;
    }
}
