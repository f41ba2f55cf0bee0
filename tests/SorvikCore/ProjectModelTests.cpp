/*
 * Exercises the project model classes with GoogleTest, mostly by building a value with
 * out-of-range, NaN or unordered input and comparing what it then holds with literal numbers.
 * Small builders in anonymous namespaces supply the arguments a test does not care about, and they
 * nest: clips go into tracks, and tracks and chapters into a project. The tests share no mutable
 * state, so they can run in any order. Limits are expected from constructors, while fields
 * assigned afterwards keep whatever is written, which some tests use to reach values a constructor
 * would change. Doubles are mostly compared exactly, because limits and inputs should come through
 * without rounding.
 */
#include "SorvikCore/Models/AUv3EffectInfo.hpp"
#include "SorvikCore/Models/AudioClip.hpp"
#include "SorvikCore/Models/AudioTrack.hpp"
#include "SorvikCore/Models/ChapterMarker.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/SilenceDetectionConfig.hpp"
#include "SorvikCore/Models/SilenceRegion.hpp"
#include "SorvikCore/Models/SorvikExportFormat.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "SorvikCore/Models/WaveformPyramid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN makes each ordered comparison false, so a plain std::clamp would hand it back unchanged. The
// tests that pass it expect a definite number instead, usually the lower limit of the field.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Builds a clip that starts at 0 in its source with unity rate and no gain, fades or pitch shift,
// so its timeline end is simply timelineStart + duration. The name is there to tell apart clips
// that share a start time.
AudioClip makeClip(double timelineStart, double duration, std::string name = "clip") {
    return AudioClip(ZarnUUID::random(), std::move(name), "/audio/take.wav", 0, duration, std::nullopt, timelineStart,
                     0, 0, 0, 1, 0);
}

} // namespace

// The order of the limits matters because later fields depend on earlier ones: the total length is
// checked against the limited start and duration, and the fades against the limited duration.
TEST(AudioClipTest, ConstructorAppliesLimitsInFieldOrder) {
    struct Case {
        double sourceStart, duration;
        std::optional<double> total;
        double gainDB, fadeIn, fadeOut, rate, pitch;
        double wantSourceStart, wantDuration, wantTotal, wantGain, wantFadeIn, wantFadeOut, wantRate, wantPitch;
    };
    // Row one: start -1 becomes 0, duration 0 becomes 0.01, and the absent total becomes their
    // sum, 0.01. In row two the total 4 is shorter than 2 + 3, so it rises to 5, while the 60 in
    // row three is long enough to stay. In row four a fade of 0.8 on a clip of length 1 is cut to
    // half the duration, 0.5. NaN lands on the lower limit: -48 for gain, 0.5 for rate, -12 for
    // pitch.
    const Case cases[] = {
        {-1, 0, std::nullopt, 0, 0, 0, 1, 0, /*want*/ 0, 0.01, 0.01, 0, 0, 0, 1, 0},
        {2, 3, 4.0, 0, 0, 0, 1, 0, 2, 3, 5, 0, 0, 0, 1, 0},
        {2, 3, 60.0, 0, 0, 0, 1, 0, 2, 3, 60, 0, 0, 0, 1, 0},
        {0, 1, std::nullopt, 30, 0.8, -0.2, 3, -20, 0, 1, 1, 24, 0.5, 0, 2, -12},
        {0, 1, std::nullopt, -60, notANumber, 0.3, 0.1, 20, 0, 1, 1, -48, 0, 0.3, 0.5, 12},
        {notANumber, notANumber, notANumber, notANumber, 0, 0, notANumber, notANumber, 0, 0.01, 0.01, -48, 0, 0, 0.5,
         -12},
    };
    for (const Case& c : cases) {
        // The timeline start is -5 for all rows, which is why the check below expects 0 without a
        // column of its own.
        const AudioClip clip(ZarnUUID::random(), "n", "/p.wav", c.sourceStart, c.duration, c.total, -5, c.gainDB,
                             c.fadeIn, c.fadeOut, c.rate, c.pitch);
        // Adds the row's inputs to a failure message, since the expectations in the loop share the
        // same source lines for all rows.
        SCOPED_TRACE(testing::Message() << "sourceStart " << c.sourceStart << " duration " << c.duration);
        EXPECT_EQ(clip.sourceStart, c.wantSourceStart);
        EXPECT_EQ(clip.duration, c.wantDuration);
        EXPECT_EQ(clip.sourceTotalDuration, c.wantTotal);
        EXPECT_EQ(clip.timelineStart, 0);
        EXPECT_EQ(clip.gainDB, c.wantGain);
        EXPECT_EQ(clip.fadeIn, c.wantFadeIn);
        EXPECT_EQ(clip.fadeOut, c.wantFadeOut);
        EXPECT_EQ(clip.playbackRate, c.wantRate);
        EXPECT_EQ(clip.pitchSemitones, c.wantPitch);
    }
}

TEST(AudioClipTest, DerivedValues) {
    AudioClip clip(ZarnUUID::random(), "n", "/audio/My take.wav", 1.5, 2, std::nullopt, 10, -6, 0, 0, 1, 0);
    EXPECT_EQ(clip.sourceEnd(), 3.5);
    EXPECT_EQ(clip.timelineEnd(), 12);
    EXPECT_EQ(clip.sourceURL(), std::filesystem::path("/audio/My take.wav"));
    // Decibels convert as 10^(dB / 20), so -6 gives about 0.501. The tolerance is needed because
    // the result is irrational.
    EXPECT_NEAR(clip.linearGain(), 0.501, 0.001);
    // Writing the field directly shows that the linear gain is worked out from the current gainDB
    // at each call and not kept from construction. At 0 dB the power is exactly 1, so an exact
    // comparison holds.
    clip.gainDB = 0;
    EXPECT_EQ(clip.linearGain(), 1.0);
}

TEST(AudioTrackTest, ClampsMixValuesAndSortsClipsStably) {
    // A and B both start at 1, so only a stable sort is sure to keep them in the order given.
    // Volume 3 is cut to 2 and pan -2 to -1.
    const AudioTrack track(ZarnUUID::random(), "T", 3, -2, false, false, false, SorvikTrackColor::amber,
                           {makeClip(5, 1, "late"), makeClip(1, 1, "A"), makeClip(1, 1, "B")});
    EXPECT_EQ(track.volume, 2);
    EXPECT_EQ(track.pan, -1);
    // ASSERT stops the test here if the count is wrong, so the indexing below cannot run past the
    // end of the vector.
    ASSERT_EQ(track.clips.size(), 3u);
    EXPECT_EQ(track.clips[0].name, "A");
    EXPECT_EQ(track.clips[1].name, "B");
    EXPECT_EQ(track.clips[2].name, "late");

    // NaN falls to the lower limit of each field. For pan that is -1, the end of the range and not
    // its centre.
    const AudioTrack quiet(ZarnUUID::random(), "Q", notANumber, notANumber, false, false, false,
                           SorvikTrackColor::coral, {});
    EXPECT_EQ(quiet.volume, 0);
    EXPECT_EQ(quiet.pan, -1);
}

// The duration is the largest clip end measured from time zero, not the sum of the lengths: the
// clips end at 12.5 and 7, so 12.5 is expected. A track without clips gives 0.
TEST(AudioTrackTest, DurationIsLatestClipEnd) {
    EXPECT_EQ(AudioTrack(ZarnUUID::random(), "T", 1, 0, false, false, false, SorvikTrackColor::coral, {}).duration(), 0);
    const AudioTrack track(ZarnUUID::random(), "T", 1, 0, false, false, false, SorvikTrackColor::coral,
                           {makeClip(10, 2.5), makeClip(2, 5)});
    EXPECT_EQ(track.duration(), 12.5);
}

TEST(ChapterMarkerTest, NegativeOrNotANumberTimeBecomesZero) {
    EXPECT_EQ(ChapterMarker(ZarnUUID::random(), "t", -3, "").time, 0);
    EXPECT_EQ(ChapterMarker(ZarnUUID::random(), "t", notANumber, "").time, 0);
    EXPECT_EQ(ChapterMarker(ZarnUUID::random(), "t", 4.5, "").time, 4.5);
}

TEST(SorvikTrackColorTest, RawValuesHexAndPalette) {
    const std::pair<SorvikTrackColor, std::uint32_t> hexes[] = {
        {SorvikTrackColor::coral, 0xF472D0},   {SorvikTrackColor::cyan, 0x38E8FF},
        {SorvikTrackColor::emerald, 0x47E6C1}, {SorvikTrackColor::amber, 0xFFA95C},
        {SorvikTrackColor::violet, 0xA98BFF},  {SorvikTrackColor::crimson, 0xFF6B9D},
    };
    for (const auto& [color, hex] : hexes) {
        EXPECT_EQ(hexColor(color), hex);
        // Round trip: the text form of a colour must lead back to the same colour. The lookups
        // below show that case matters and that unknown text gives nullopt, not a default colour.
        EXPECT_EQ(sorvikTrackColorFromRawValue(rawValue(color)), color);
    }
    EXPECT_EQ(sorvikTrackColorFromRawValue("Coral"), std::nullopt);
    EXPECT_EQ(sorvikTrackColorFromRawValue(""), std::nullopt);

    // The index wraps over six colours by its magnitude, so -1 picks entry 1 (cyan), where a wrap
    // counted back from the end would pick the last. The smallest int64 has no positive
    // counterpart in its own type, so plain negation would overflow; its magnitude 2^63 leaves
    // remainder 2 when divided by 6, which is emerald.
    const std::pair<std::int64_t, SorvikTrackColor> palette[] = {
        {0, SorvikTrackColor::coral}, {6, SorvikTrackColor::coral},  {7, SorvikTrackColor::cyan},
        {-1, SorvikTrackColor::cyan}, {3, SorvikTrackColor::amber},  {9, SorvikTrackColor::amber},
        {-3, SorvikTrackColor::amber}, {std::numeric_limits<std::int64_t>::min(), SorvikTrackColor::emerald},
    };
    for (const auto& [index, color] : palette) {
        EXPECT_EQ(paletteColor(index), color) << index;
    }
}

// Gain is held to -12..12 and Q to 0.3..8, but a frequency of 5 stays as given, so code that reads
// a band can't assume its frequency lies in a usual range.
TEST(SorvikEQBandTest, ClampsGainAndQButNeverFrequency) {
    const SorvikEQBand loud(3, 250, 20, 0.1);
    EXPECT_EQ(loud.gainDB, 12);
    EXPECT_EQ(loud.qFactor, 0.3);
    const SorvikEQBand quiet(4, 5, -30, 10);
    EXPECT_EQ(quiet.gainDB, -12);
    EXPECT_EQ(quiet.qFactor, 8);
    EXPECT_EQ(quiet.frequencyHz, 5);
    EXPECT_EQ(quiet.id, 4);
}

TEST(SorvikEQBandTest, ShortLabels) {
    // Fractions below 1000 are cut off, not rounded: 999.9 gives 999 and does not turn into 1k.
    // From 1000 up the value is divided by 1000, and a decimal shows only when needed, as in 1.5k
    // against 2k. -0.5 cuts to zero and must print without a minus sign.
    const std::pair<double, const char*> labels[] = {
        {1000, "1k"}, {1500, "1.5k"}, {999.9, "999"}, {16000, "16k"}, {62.5, "62"}, {31, "31"},
        {2000, "2k"}, {-0.5, "0"},
    };
    for (const auto& [frequency, label] : labels) {
        EXPECT_EQ(SorvikEQBand(0, frequency, 0, 1).shortLabel(), label) << frequency;
    }
    // Joining the labels into one string checks their order as well as their text in a single
    // comparison.
    std::string standard;
    for (const SorvikEQBand& band : SorvikEQBand::flatBands()) {
        standard += band.shortLabel() + " ";
    }
    EXPECT_EQ(standard, "31 62 125 250 500 1k 2k 4k 8k 16k ");
}

TEST(SorvikEQBandTest, FlatBands) {
    const std::vector<SorvikEQBand> bands = SorvikEQBand::flatBands();
    ASSERT_EQ(bands.size(), 10u);
    for (std::size_t index = 0; index < bands.size(); ++index) {
        // The id of a flat band equals its position in the list, and the gain is 0 with a Q of
        // 1.2.
        EXPECT_EQ(bands[index], SorvikEQBand(static_cast<int>(index), SorvikEQBand::standardFrequencies[index], 0, 1.2));
    }
}

namespace {

// Switches all stages on and fixes the gate threshold at -48 and the compressor threshold at -18,
// leaving the numbers the tests vary as parameters. A test that needs other thresholds has to call
// the constructor itself.
MasteringChainSettings settingsWith(std::vector<SorvikEQBand> bands, double highPassHz, double deEsserAmount,
                                    double compressorRatio, double limiterCeilingDB, double targetLUFS,
                                    double presenceBoostDB = 1) {
    return MasteringChainSettings(MasteringPreset::custom, true, std::move(bands), true, highPassHz, true, -48, true,
                                  deEsserAmount, presenceBoostDB, true, -18, compressorRatio, true, limiterCeilingDB,
                                  true, targetLUFS);
}

} // namespace

TEST(MasteringChainSettingsTest, BandListMustHoldExactlyTen) {
    std::vector<SorvikEQBand> odd;
    for (int index = 0; index < 10; ++index) {
        // These bands have ids that skip, unusual frequencies, and a gain of 40 and Q of 0.01
        // passed through stored(). With exactly ten of them the settings must return the list as
        // it came, without renumbering or adjusting it.
        odd.push_back(SorvikEQBand::stored(index * 7, 33.3 * (index + 1), 40, 0.01));
    }
    EXPECT_EQ(settingsWith(odd, 80, 0.3, 3, -1, -16).eqBands, odd);
    // A list of the wrong length is replaced as a whole by the flat bands. Nine bands are not
    // padded and eleven are not cut, so the caller's bands are lost in both cases.
    for (std::size_t count : {0u, 9u, 11u}) {
        std::vector<SorvikEQBand> bands(count, SorvikEQBand(1, 100, 3, 1));
        EXPECT_EQ(settingsWith(bands, 80, 0.3, 3, -1, -16).eqBands, SorvikEQBand::flatBands()) << count;
    }
}

TEST(MasteringChainSettingsTest, ClampsEveryNumber) {
    // Mostly pushes values past their lower limits. The limiter ceiling is the exception: 0 is
    // above its range and comes down to -0.1. The NaN is the presence boost, which becomes 0.
    const MasteringChainSettings low = settingsWith({}, 10, -1, 0.5, 0, -40, notANumber);
    EXPECT_EQ(low.highPassHz, 20);
    EXPECT_EQ(low.deEsserAmount, 0);
    EXPECT_EQ(low.compressorRatio, 1);
    EXPECT_EQ(low.limiterCeilingDB, -0.1);
    EXPECT_EQ(low.targetLUFS, -30);
    EXPECT_EQ(low.presenceBoostDB, 0);

    // Calls the constructor directly because the helper fixes both thresholds, and here each is
    // given as 0 to reach its upper limit: -20 for the gate and -4 for the compressor. The ceiling
    // of -9 is this time too low and rises to -6.
    const MasteringChainSettings high(MasteringPreset::custom, true, {}, true, 500, true, 0, true, 2, 9, true, 0, 30,
                                      true, -9, true, 0);
    EXPECT_EQ(high.highPassHz, 240);
    EXPECT_EQ(high.noiseGateThresholdDB, -20);
    EXPECT_EQ(high.deEsserAmount, 1);
    EXPECT_EQ(high.presenceBoostDB, 6);
    EXPECT_EQ(high.compressorThresholdDB, -4);
    EXPECT_EQ(high.compressorRatio, 12);
    EXPECT_EQ(high.limiterCeilingDB, -6);
    EXPECT_EQ(high.targetLUFS, -8);
}

// Bypass means that the stage flags are off. The numbers still hold usable values, so switching
// one stage on later starts from a sensible setting and not from zeros.
TEST(MasteringChainSettingsTest, Bypass) {
    const MasteringChainSettings bypass = MasteringChainSettings::bypass();
    EXPECT_EQ(bypass.preset, MasteringPreset::custom);
    EXPECT_FALSE(bypass.eqEnabled || bypass.highPassEnabled || bypass.noiseGateEnabled || bypass.deEsserEnabled ||
                 bypass.compressorEnabled || bypass.limiterEnabled || bypass.normalizeEnabled);
    EXPECT_EQ(bypass.eqBands, SorvikEQBand::flatBands());
    EXPECT_EQ(bypass.highPassHz, 80);
    EXPECT_EQ(bypass.noiseGateThresholdDB, -48);
    EXPECT_EQ(bypass.deEsserAmount, 0.35);
    EXPECT_EQ(bypass.presenceBoostDB, 0);
    EXPECT_EQ(bypass.compressorThresholdDB, -18);
    EXPECT_EQ(bypass.compressorRatio, 3);
    EXPECT_EQ(bypass.limiterCeilingDB, -1);
    EXPECT_EQ(bypass.targetLUFS, -16);
}

TEST(MasteringPresetTest, SettingsFollowThePresetTable) {
    // Checks what the presets have in common: six stages on, and ten bands whose ids, frequencies
    // and Q are fixed, so that presets shape the sound through band gains only. The noise gate is
    // left out of the shared check because it differs between presets.
    for (MasteringPreset preset : allMasteringPresets) {
        const MasteringChainSettings settings = makeSettings(preset);
        SCOPED_TRACE(std::string(rawValue(preset)));
        EXPECT_EQ(settings.preset, preset);
        EXPECT_EQ(settings.targetLUFS, targetLUFS(preset));
        EXPECT_TRUE(settings.eqEnabled && settings.highPassEnabled && settings.deEsserEnabled &&
                    settings.compressorEnabled && settings.limiterEnabled && settings.normalizeEnabled);
        ASSERT_EQ(settings.eqBands.size(), 10u);
        for (std::size_t index = 0; index < 10; ++index) {
            EXPECT_EQ(settings.eqBands[index].id, static_cast<int>(index));
            EXPECT_EQ(settings.eqBands[index].frequencyHz, SorvikEQBand::standardFrequencies[index]);
            EXPECT_EQ(settings.eqBands[index].qFactor, 1.2);
        }
        EXPECT_EQ(masteringPresetFromRawValue(rawValue(preset)), preset);
    }
    const MasteringChainSettings warm = makeSettings(MasteringPreset::warmRadio);
    EXPECT_EQ(warm.limiterCeilingDB, -0.8);
    EXPECT_EQ(warm.eqBands[2].gainDB, 3.0);
    EXPECT_TRUE(warm.noiseGateEnabled);
    EXPECT_EQ(warm.noiseGateThresholdDB, -46);
    EXPECT_FALSE(makeSettings(MasteringPreset::youtubeSpotify).noiseGateEnabled);
    // The custom preset has its other stages on, while bypass() also reports custom with
    // everything off. The preset value alone therefore does not tell whether any processing takes
    // place.
    const MasteringChainSettings custom = makeSettings(MasteringPreset::custom);
    EXPECT_FALSE(custom.noiseGateEnabled);
    EXPECT_EQ(custom.eqBands, SorvikEQBand::flatBands());
    const MasteringChainSettings apple = makeSettings(MasteringPreset::applePodcasts);
    EXPECT_EQ(apple.highPassHz, 80);
    EXPECT_EQ(apple.presenceBoostDB, 1.5);
    EXPECT_EQ(apple.eqBands[0].gainDB, -3.0);
    EXPECT_EQ(apple.eqBands[9].gainDB, 0.5);
    const MasteringChainSettings ebu = makeSettings(MasteringPreset::broadcastEBU);
    EXPECT_EQ(ebu.compressorRatio, 2.2);
    EXPECT_EQ(ebu.targetLUFS, -23);
}

// Raw values must match exactly, including case, because a near match gives nullopt. The Turkish
// names are compared byte by byte, so this source and the model must keep the same text encoding.
TEST(MasteringPresetTest, RawValuesAreCaseSensitiveAndNamesTwoLanguage) {
    EXPECT_EQ(masteringPresetFromRawValue("warmradio"), std::nullopt);
    EXPECT_EQ(masteringPresetFromRawValue("Custom"), std::nullopt);
    EXPECT_EQ(englishName(MasteringPreset::broadcastEBU), "Broadcast EBU R128 (-23 LUFS)");
    EXPECT_EQ(turkishName(MasteringPreset::broadcastEBU), "Yayın EBU R128 (-23 LUFS)");
    EXPECT_EQ(turkishName(MasteringPreset::custom), "Özel Mastering");
    EXPECT_EQ(localizedName(MasteringPreset::broadcastEBU, ZarnLanguage::tr), "Yayın EBU R128 (-23 LUFS)");
    EXPECT_EQ(localizedName(MasteringPreset::broadcastEBU, ZarnLanguage::en), "Broadcast EBU R128 (-23 LUFS)");
    EXPECT_EQ(localizedName(MasteringPreset::warmRadio, ZarnLanguage::tr), "Sıcak FM Radyo");
}

TEST(WaveformPyramidTest, SortsLevelsAndChoosesTheBestForAZoom) {
    // Each level gets one identical bin, since only samplesPerBin matters for sorting and
    // choosing.
    auto level = [](std::int64_t samplesPerBin) { return WaveformPyramidLevel{samplesPerBin, {{-0.5f, 0.5f, 0.2f}}}; };
    // The levels are passed out of order on purpose; the pyramid must hold them from finest to
    // coarsest.
    const WaveformPyramid pyramid("/a.wav", 48000, 480000, 10, {level(4096), level(64), level(1024), level(256)});
    std::vector<std::int64_t> order;
    for (const WaveformPyramidLevel& stored : pyramid.levels()) {
        order.push_back(stored.samplesPerBin);
    }
    EXPECT_EQ(order, (std::vector<std::int64_t>{64, 256, 1024, 4096}));

    struct Case {
        double width, visible;
        std::int64_t want;
    };
    // The choice rests on samples per pixel. At 48000 Hz, 10 s across 800 pixels is 480000 / 800 =
    // 600, and the 256 level is expected. 0.5 s gives 30, finer than any level, so the finest is
    // used. A width of 4 over 0.4 s would give 4800 and reach 4096, yet 1024 is expected, as for a
    // NaN width: tiny widths are raised to a minimum first. A NaN or negative time span falls to
    // the finest level.
    const Case cases[] = {
        {800, 10, 256}, {800, 0.5, 64}, {1000, 600, 4096}, {4, 0.4, 1024}, {notANumber, 0.4, 1024},
        {800, notANumber, 64}, {800, -5, 64},
    };
    for (const Case& c : cases) {
        const WaveformPyramidLevel* chosen = pyramid.bestLevel(c.width, c.visible);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->samplesPerBin, c.want) << c.width << " px, " << c.visible << " s";
    }
    // Without levels there is nothing to choose, and the result is a null pointer, so callers have
    // to check it before use.
    EXPECT_EQ(WaveformPyramid("/a.wav", 48000, 0, 0, {}).bestLevel(800, 10), nullptr);
}

TEST(SilenceRecordsTest, ConfigAndRegionLimits) {
    // The first case passes -90, 0, -1 and 2, which end at -72, 0.1, 0 and 1. The second reaches
    // the other ends of the first two ranges, -12 and 5, and its NaN values become 0.
    EXPECT_EQ(SilenceDetectionConfig(-90, 0, -1, 2), SilenceDetectionConfig::stored(-72, 0.1, 0, 1));
    EXPECT_EQ(SilenceDetectionConfig(0, 9, notANumber, notANumber), SilenceDetectionConfig::stored(-12, 5, 0, 0));
    const SilenceDetectionConfig starter(-42, 0.45, 0.1, 0.08);
    EXPECT_EQ(starter, SilenceDetectionConfig::stored(-42, 0.45, 0.1, 0.08));

    // The start is limited first and the end is then kept from lying before it: -1 becomes 0 and
    // -2 is raised to that 0. A NaN end likewise becomes the start, so the duration is 0 and never
    // negative.
    const SilenceRegion backwards(ZarnUUID::random(), -1, -2, -60);
    EXPECT_EQ(backwards.start(), 0);
    EXPECT_EQ(backwards.end(), 0);
    EXPECT_EQ(backwards.duration(), 0);
    const SilenceRegion region(ZarnUUID::random(), 1.5, notANumber, -50);
    EXPECT_EQ(region.end(), 1.5);
    EXPECT_EQ(SilenceRegion(ZarnUUID::random(), 1, 3.5, -50).duration(), 2.5);
}

TEST(SorvikExportFormatTest, Table) {
    struct Row {
        SorvikExportFormat format;
        const char *raw, *display, *extension;
        std::optional<std::int32_t> bitrate;
    };
    // The rows must stay in the order of allSorvikExportFormats, because the loop compares the two
    // by index. The lossless formats have no AAC bitrate, and nullopt says so where 0 could pass
    // for a real rate.
    const Row rows[] = {
        {SorvikExportFormat::wav24, "wav24", "WAV (24-bit Lossless PCM)", "wav", std::nullopt},
        {SorvikExportFormat::aiff24, "aiff24", "AIFF (24-bit Lossless PCM)", "aiff", std::nullopt},
        {SorvikExportFormat::m4aAAC192, "m4aAAC192", "M4A (AAC 192 kbps)", "m4a", 192000},
        {SorvikExportFormat::m4aAAC256, "m4aAAC256", "M4A (AAC 256 kbps)", "m4a", 256000},
        {SorvikExportFormat::m4aAAC320, "m4aAAC320", "M4A (AAC 320 kbps)", "m4a", 320000},
    };
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        EXPECT_EQ(allSorvikExportFormats[index], row.format);
        EXPECT_EQ(rawValue(row.format), row.raw);
        EXPECT_EQ(displayName(row.format), row.display);
        EXPECT_EQ(fileExtension(row.format), row.extension);
        EXPECT_EQ(aacBitrate(row.format), row.bitrate);
        EXPECT_EQ(sorvikExportFormatFromRawValue(row.raw), row.format);
    }
    EXPECT_EQ(sorvikExportFormatFromRawValue("flac"), std::nullopt);
    EXPECT_EQ(sorvikExportFormatFromRawValue("WAV24"), std::nullopt);
}

TEST(AUv3EffectInfoTest, IdentifierAndEquality) {
    // The four characters are packed with the first in the highest byte: 'a', 'u', 'f', 'x' are
    // 0x61, 0x75, 0x66, 0x78, giving 0x61756678 = 1635083896.
    EXPECT_EQ(AUv3EffectInfo::fourCharacterCode("aufx"), 1635083896u);
    EXPECT_EQ(AUv3EffectInfo::identifier(1635083896, 1, 2), "1635083896-1-2");
    const AUv3EffectInfo info{"1635083896-1-2", "Delay", "Maker", "1.0", 1635083896, 1, 2, true};
    AUv3EffectInfo other = info;
    EXPECT_EQ(info, other);
    // Equal values must have equal hashes or unordered containers would miss them. After the flag
    // changes only inequality is checked, as unequal values are allowed to share a hash.
    EXPECT_EQ(std::hash<AUv3EffectInfo>{}(info), std::hash<AUv3EffectInfo>{}(other));
    other.isSandboxSafe = false;
    EXPECT_NE(info, other);
}

TEST(SorvikTimeFormatterTest, Timecode) {
    // The time is rounded to whole milliseconds before it is split into fields, so 59.9996 carries
    // over to 01:00.000 and does not print 60 seconds. Minutes keep growing past 59, since there
    // is no hour field: 7322.999 is 122 minutes and 2.999 s. Infinity is capped at 150000000000
    // minutes, or 9e15 milliseconds, which is still below 2^53, where a double holds whole numbers
    // exactly.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00.000"},      {1.5, "00:01.500"},         {61.2345, "01:01.235"}, {59.9996, "01:00.000"},
        {0.0025, "00:00.003"}, {3600, "60:00.000"},        {7322.999, "122:02.999"}, {-1, "00:00.000"},
        {notANumber, "00:00.000"}, {std::numeric_limits<double>::infinity(), "150000000000:00.000"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(SorvikTimeFormatter::timecode(seconds), text) << seconds;
    }
}

TEST(SorvikTimeFormatterTest, ChapterTimestamp) {
    // Unlike the timecode, this cuts fractions off, so 3599.99 stays 59:59. The hour field appears
    // only from 3600 on and may grow past two digits: 360000 is 100 hours. 3725.4 splits into 3600
    // + 120 + 5.
    const std::pair<double, const char*> cases[] = {
        {59.9, "00:59"},       {600, "10:00"},          {3599.99, "59:59"},        {3600, "01:00:00"},
        {3725.4, "01:02:05"},  {360000, "100:00:00"},   {-5, "00:00"},             {notANumber, "00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(SorvikTimeFormatter::chapterTimestamp(seconds), text) << seconds;
    }
}

namespace {

// One clock reading serves for both timestamps, so a new test project has equal creation and
// update times.
SorvikProject projectWith(std::vector<AudioTrack> tracks, std::vector<ChapterMarker> chapters) {
    const auto now = std::chrono::system_clock::now();
    return SorvikProject(ZarnUUID::random(), "P", 48000, std::move(tracks), std::move(chapters),
                         MasteringChainSettings::bypass(), SilenceDetectionConfig(-42, 0.45, 0.1, 0.08), now, now);
}

AudioTrack trackWith(std::vector<AudioClip> clips) {
    return AudioTrack(ZarnUUID::random(), "T", 1, 0, false, false, false, SorvikTrackColor::coral, std::move(clips));
}

ChapterMarker chapterAt(double time, std::string title = "c") {
    return ChapterMarker(ZarnUUID::random(), std::move(title), time, "");
}

} // namespace

TEST(SorvikProjectTest, TotalDuration) {
    EXPECT_EQ(projectWith({}, {}).totalDuration(), 0);
    // Chapters count as well as clips: with empty tracks, a marker at 600 alone sets the length.
    // In the next two cases the clip ends at 15, so a chapter at 12 changes nothing and one at 20
    // extends the project.
    EXPECT_EQ(projectWith({trackWith({}), trackWith({})}, {chapterAt(600)}).totalDuration(), 600);
    EXPECT_EQ(projectWith({trackWith({makeClip(10, 5)})}, {chapterAt(12)}).totalDuration(), 15);
    EXPECT_EQ(projectWith({trackWith({makeClip(10, 5)})}, {chapterAt(20)}).totalDuration(), 20);

    // Only a file can hold these: every clip end and chapter negative.
    SorvikProject negative = projectWith({trackWith({makeClip(0, 1)})}, {chapterAt(0)});
    negative.tracks[0].clips[0].timelineStart = -5;
    negative.chapters[0].time = -7;
    // The clip ends at -5 + 1 = -4 and the chapter is at -7, and the larger is returned. The
    // maximum must therefore start from the items themselves; starting it from 0 would hide the
    // negative result, and 0 is right only for a project with no items.
    EXPECT_EQ(negative.totalDuration(), -4);
}

TEST(SorvikProjectTest, ConstructorSortsChaptersStably) {
    // A and C share time 30 and must keep their order, while B moves to the front.
    const SorvikProject project = projectWith({}, {chapterAt(30, "A"), chapterAt(0, "B"), chapterAt(30, "C")});
    ASSERT_EQ(project.chapters.size(), 3u);
    EXPECT_EQ(project.chapters[0].title, "B");
    EXPECT_EQ(project.chapters[1].title, "A");
    EXPECT_EQ(project.chapters[2].title, "C");
}

TEST(SorvikProjectTest, StarterSession) {
    const SorvikProject first = SorvikProject::starterSession();
    EXPECT_EQ(first.name, "Sorvik Studio Session");
    EXPECT_EQ(first.sampleRate, 48000);
    ASSERT_EQ(first.tracks.size(), 2u);
    // The ids are random, so the expected tracks borrow them from the session. The whole track can
    // then be compared at once, including its empty clip list.
    const AudioTrack host(first.tracks[0].id, "Host Voice", 1.0, 0, false, false, true, SorvikTrackColor::coral, {});
    const AudioTrack guest(first.tracks[1].id, "Guest / Music", 0.85, 0, false, false, false, SorvikTrackColor::cyan, {});
    EXPECT_EQ(first.tracks[0], host);
    EXPECT_EQ(first.tracks[1], guest);
    ASSERT_EQ(first.chapters.size(), 1u);
    EXPECT_EQ(first.chapters[0], ChapterMarker(first.chapters[0].id, "Intro", 0, "Opening hook"));
    EXPECT_EQ(first.mastering, makeSettings(MasteringPreset::applePodcasts));
    EXPECT_EQ(first.silenceConfig, SilenceDetectionConfig(-42, 0.45, 0.1, 0.08));

    SorvikProject second = SorvikProject::starterSession();
    // Each call must create new ids for the project, its tracks and its chapter, or two starter
    // sessions could be mistaken for one another.
    EXPECT_NE(second.id, first.id);
    EXPECT_NE(second.tracks[0].id, first.tracks[0].id);
    EXPECT_NE(second.tracks[1].id, first.tracks[1].id);
    EXPECT_NE(second.chapters[0].id, first.chapters[0].id);
    // Copies over what may differ between calls, the ids and the timestamps. The final comparison
    // then shows that the rest of the two sessions is identical.
    second.id = first.id;
    second.tracks[0].id = first.tracks[0].id;
    second.tracks[1].id = first.tracks[1].id;
    second.chapters[0].id = first.chapters[0].id;
    second.createdAt = first.createdAt;
    second.updatedAt = first.updatedAt;
    EXPECT_EQ(second, first);
}
