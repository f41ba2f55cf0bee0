/*
 * Checks that a timeline mixed block by block gives exactly what rendering it into one buffer
 * gives: the same samples, loudness, diagnosis, missing sources and exported bytes. interview()
 * writes audio files and builds a project on them, and variants() turns that project into render
 * settings with stored checksums. The first test pins the whole-buffer render to those checksums;
 * the comparisons after it use that render as their reference, so a change that moved both paths
 * alike would show only in the first test. The remaining tests cover stops, damaged sources, the
 * block pipeline by itself and the threads behind streaming.
 */
#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/Editing/SorvikBroadcastDoctorAndChapterEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/DSP/StereoBlockPipeline.hpp"
#include "SorvikCore/Engine/Render/TimelineMixdownStream.hpp"
#include "SorvikCore/Models/MasteringPreset.hpp"
#include "SorvikCore/Support/AudioTestSignals.hpp"
#include "Support/TestSupport.hpp"

namespace {

using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;

AudioClip clip(const std::filesystem::path& source, double timelineStart, double duration, double sourceStart,
               double gainDB, double fadeIn, double fadeOut) {
    // The source's end is computed from the start and the duration, never looked up in the file.
    // clip(host, 11, 6, 10, ...) therefore stores an end of 16 s for a host file of 14 s, which is
    // how these tests make a clip run past its source.
    return AudioClip::stored(ZarnUUID::random(), "clip", source.string(), sourceStart, duration,
                             sourceStart + duration, timelineStart, gainDB, fadeIn, fadeOut, 1, 0);
}

AudioTrack track(std::vector<AudioClip> clips, double volume, double pan, bool muted = false, bool solo = false) {
    return AudioTrack(ZarnUUID::random(), "Track", volume, pan, muted, solo, false, SorvikTrackColor::coral,
                      std::move(clips));
}

// An interview: a host cut into clips with gains and fades (one running past its source's end),
// a guest recorded in mono at 44.1 kHz, a muted music bed and a clip whose file is gone.
struct Interview {
    std::filesystem::path folder;
    SorvikProject project;
};

// Writes three of the four sources into a new folder; lost.wav is only named, so its clip is the
// one that must be reported missing. The seeds are fixed because the checksums in variants()
// depend on every sample. The order of the tracks matters as well: tests solo track 0 (host) or 1
// (guest) by index and replace or extend the clips of track 3.
Interview interview(const char* name) {
    const auto folder = makeTemporaryDirectory(name);
    const auto host = folder / "host.wav";
    const auto guest = folder / "guest.wav";
    const auto bed = folder / "bed.wav";
    audio_test::writeWAV(host, {audio_test::speechLike(14, 48000, 61), audio_test::speechLike(14, 48000, 62)}, 48000,
                         audio_test::WAVEncoding::pcm24);
    audio_test::writeWAV(guest, {audio_test::speechLike(10, 44100, 63)}, 44100, audio_test::WAVEncoding::pcm16);
    audio_test::writeWAV(bed, {audio_test::pinkNoise(12, 48000, 0.1, 64), audio_test::pinkNoise(12, 48000, 0.1, 65)},
                         48000, audio_test::WAVEncoding::pcm16);
    // A fixed moment instead of the clock, so the project's dates are the same in every run.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    // The host clips lie at 0.25 to 6.25 s, 6.5 to 10.7 s and 11 to 17 s of the timeline. The last
    // one asks for 10 to 16 s of a 14 s file, so its final 2 s have no source behind them, and its
    // 1.5 s fade out falls wholly in that stretch.
    SorvikProject project(ZarnUUID::random(), "Interview", 48000,
                          {track({clip(host, 0.25, 6, 0, -2, 0.3, 0.5), clip(host, 6.5, 4.2, 6.1, 1.5, 0, 1.0),
                                  clip(host, 11, 6, 10, 0, 0.02, 1.5)},
                                 0.9, -0.3),
                           track({clip(guest, 3, 9, 0.5, 3, 0.05, 0.2), clip(guest, 13.4, 2, 0, -6, 0, 0)}, 1.1, 0.4),
                           track({clip(bed, 0, 12, 0, 0, 2, 2)}, 0.3, 0, true),
                           track({clip(folder / "lost.wav", 2, 3, 0, 0, 0, 0)}, 1, 0)},
                          {}, MasteringChainSettings::bypass(), SilenceDetectionConfig(-42, 0.5, 0.1, 0.2), now, now);
    return {folder, project};
}

struct Variant {
    const char* name;
    SorvikProject project;
    // Without a value the call leaves the rate to the engine; 44100 asks for a rate other than the
    // project's 48000, so the 48 kHz host needs converting where otherwise the guest does.
    std::optional<double> rate;
    bool master;
    std::uint64_t samples; // the checksum of the whole-buffer render's samples, as first made
};

// Tests pick entries by position: 0 is the plain mix, 3 the podcast mastering and 7 the two gains,
// so new variants belong at the end. The last entry carries mastering settings but renders with
// mastering off, and its checksum equals that of the plain entry: the settings must leave no trace
// unless mastering is asked for.
std::vector<Variant> variants(const SorvikProject& base) {
    SorvikProject soloed = base;
    soloed.tracks[1].isSolo = true;
    SorvikProject podcast = base;
    podcast.mastering = makeSettings(MasteringPreset::applePodcasts);
    SorvikProject limiter = base;
    limiter.mastering.limiterEnabled = true;
    limiter.mastering.limiterCeilingDB = -9;
    SorvikProject loud = base;
    loud.mastering.normalizeEnabled = loud.mastering.limiterEnabled = true;
    loud.mastering.targetLUFS = -9; // the soft clip at -6 dB takes loudness away: a second gain
    loud.mastering.limiterCeilingDB = -6;
    SorvikProject soloedPodcast = podcast;
    soloedPodcast.tracks[1].isSolo = true;
    return {{"plain", base, std::nullopt, false, 0x26713162655e1952},
            {"plain at 44.1 kHz", base, 44100.0, false, 0x6cf5e7fbb12d80b},
            {"soloed guest", soloed, std::nullopt, false, 0x7a4e43b34282ba3c},
            {"podcast mastering", podcast, std::nullopt, true, 0x474ed90d8fce2673},
            {"podcast mastering at 44.1 kHz", podcast, 44100.0, true, 0x310a277e27134450},
            {"soloed guest, podcast mastering", soloedPodcast, std::nullopt, true, 0x2c15a3fa2c2931f5},
            {"limiter only", limiter, std::nullopt, true, 0x94ef341adb4c24fe},
            {"two gains", loud, std::nullopt, true, 0x2d0b6f211f5d601f},
            {"mastering off", podcast, std::nullopt, false, 0x26713162655e1952}};
}

} // namespace

// The anchor for the comparisons below, which only show that two paths agree. A checksum covers
// each bit of each sample, so even a change in rounding or in the order of summing tracks fails
// here.
TEST(StreamedMixdown, TheWholeBufferRenderKeepsItsSamples) {
    const auto [folder, base] = interview("whole-buffer-samples");
    for (const Variant& variant : variants(base)) {
        const StereoPCMBuffer mix =
            SorvikExportEngine::renderTimelineToBuffer(variant.project, variant.rate, variant.master);
        EXPECT_EQ(audio_test::checksum(mix), variant.samples) << variant.name;
    }
}

TEST(StreamedMixdown, MeasurementDoctorAndExportEqualTheWholeBuffer) {
    const auto [folder, base] = interview("streamed-equals-whole");
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    for (const Variant& variant : variants(base)) {
        SCOPED_TRACE(variant.name);
        std::vector<std::string> wholeMissing;
        // The reference for this variant. Loudness, diagnosis, files and missing paths are all
        // compared with what comes from this one buffer, and exactly, without a tolerance.
        const StereoPCMBuffer whole =
            SorvikExportEngine::renderTimelineToBuffer(variant.project, variant.rate, variant.master, &wholeMissing);
        const LoudnessMeasurement wholeLoudness = AudioDSPEngine::measureLoudness(whole);
        std::vector<std::string> missing;
        const LoudnessMeasurement streamed =
            SorvikExportEngine::measureTimeline(variant.project, variant.rate, variant.master, &missing);
        EXPECT_EQ(streamed, wholeLoudness);
        EXPECT_EQ(missing, wholeMissing);
        // Every source streamed, as the studio's analysis streams the long ones.
        EXPECT_EQ(SorvikExportEngine::measureTimeline(variant.project, variant.rate, variant.master, nullptr, {}, 0),
                  wholeLoudness);
        // Both diagnoses get the same fixed time and the same file check, which leaves the
        // loudness as the only argument that could make them differ.
        EXPECT_EQ(SorvikBroadcastDoctorAndChapterEngine::diagnoseProject(variant.project, streamed, std::nullopt,
                                                                         SorvikBroadcastDoctorAndChapterEngine::fileExistsOnDisk, now),
                  SorvikBroadcastDoctorAndChapterEngine::diagnoseProject(variant.project, wholeLoudness, std::nullopt,
                                                                         SorvikBroadcastDoctorAndChapterEngine::fileExistsOnDisk, now));

        // The choice of format runs both 24-bit containers through the loop: mastered variants go
        // to WAV, the others to AIFF. The two file names have no extension, so the format comes
        // from the argument alone, and each variant writes over the files of the one before.
        const SorvikExportFormat format = variant.master ? SorvikExportFormat::wav24 : SorvikExportFormat::aiff24;
        SorvikExportEngine::writeStereoBuffer(whole, folder / "whole", format);
        const auto result =
            SorvikExportEngine::exportProject(variant.project, folder / "streamed", format, variant.rate, variant.master);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of both files on
        // a failure. The sample vectors below are compared in the same way.
        EXPECT_TRUE(readFile(folder / "streamed") == readFile(folder / "whole"));
        EXPECT_EQ(result.loudness, wholeLoudness);
        EXPECT_EQ(result.sampleRate, whole.sampleRate);
        EXPECT_EQ(result.duration, whole.duration());
        EXPECT_EQ(result.missingSourcePaths, wholeMissing);
    }
    // AAC frames do not depend on how the audio reaches the encoder.
    const Variant podcast = variants(base)[3];
    // Same settings as the variant itself, which has no rate of its own and mastering on. The
    // encoder must get identical samples in both exports for the files to match byte for byte.
    SorvikExportEngine::writeStereoBuffer(SorvikExportEngine::renderTimelineToBuffer(podcast.project, std::nullopt, true),
                                          folder / "whole.m4a", SorvikExportFormat::m4aAAC192);
    SorvikExportEngine::exportProject(podcast.project, folder / "streamed.m4a", SorvikExportFormat::m4aAAC192,
                                      std::nullopt, true);
    EXPECT_TRUE(readFile(folder / "streamed.m4a") == readFile(folder / "whole.m4a"));
}

// The reference splits the finished, unmastered mix into centre and side, then writes each part.
// The export must give the same bytes for the full mix and for one with only the host soloed, so
// soloing has to act before the split.
TEST(StreamedMixdown, StemsEqualTheWholeBufferSplit) {
    const auto [folder, base] = interview("streamed-stems");
    SorvikProject soloed = base;
    soloed.tracks[0].isSolo = true;
    for (const SorvikProject& project : {base, soloed}) {
        const auto stems = AudioDSPEngine::separateMidSideStems(
            SorvikExportEngine::renderTimelineToBuffer(project, std::nullopt, false));
        SorvikExportEngine::writeStereoBuffer(stems.centerVocal, folder / "vocal.wav", SorvikExportFormat::wav24);
        SorvikExportEngine::writeStereoBuffer(stems.sideInstrumental, folder / "side.wav", SorvikExportFormat::wav24);
        const auto urls = SorvikExportEngine::exportMidSideStems(project, folder / "stems", std::nullopt,
                                                                 SorvikExportFormat::wav24);
        EXPECT_TRUE(readFile(urls.vocalURL) == readFile(folder / "vocal.wav"));
        EXPECT_TRUE(readFile(urls.instrumentalURL) == readFile(folder / "side.wav"));
    }
}

namespace {

// Every source streamed, in blocks of several sizes and two passes of one stream: the samples
// of the whole-buffer render.
void expectStreamedAsKeptWhole(const SorvikProject& project) {
    const StereoPCMBuffer whole = SorvikExportEngine::renderTimelineToBuffer(project, std::nullopt, false);
    // The sizes put block edges at unrelated places: 7919 is prime and shares no edge pattern with
    // 1000 or 65536. A clip start, fade or source end that is handled wrongly at an edge then
    // shows in at least one size.
    for (const std::size_t blockFrames : {1000u, 7919u, 65536u}) {
        TimelineMixdownStream stream(project, std::nullopt, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<float> left(blockFrames), right(blockFrames), allLeft, allRight;
            // render() returns the frames it wrote and 0 at the end, which ends the loop. The last
            // block is usually short, so only that many frames are copied; the rest of the buffers
            // still holds samples of the block before.
            while (const std::size_t frames = stream.render(left.data(), right.data(), blockFrames)) {
                allLeft.insert(allLeft.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(frames));
                allRight.insert(allRight.end(), right.begin(), right.begin() + static_cast<std::ptrdiff_t>(frames));
            }
            EXPECT_TRUE(allLeft == whole.left && allRight == whole.right) << blockFrames << " frames a block";
            // Rewinds the stream for the second pass, which must give the same samples again. The
            // collecting vectors are local to a pass and start empty.
            stream.restart();
        }
    }
}

} // namespace

TEST(StreamedMixdown, StreamedSourcesMixAsSourcesKeptWhole) {
    auto [folder, project] = interview("streamed-sources");
    // One source read by clips that overlap, follow one another, go back in the file and start
    // beyond its end; long fades across many blocks.
    const auto host = folder / "host.wav";
    // Takes the place of the clip with the lost file. The first clip lasts 3 s but fades in for
    // 0.8 s and out for 2.9 s, so the two fades overlap; at 48 kHz the fade out is 139200 frames,
    // more than two of the largest blocks. The third goes back to 1 s in the file after the second
    // has read up to 10.5 s, and the fourth starts at 20 s of 14.
    project.tracks[3].clips = {clip(host, 1.0, 3.0, 2.0, -3, 0.8, 2.9), clip(host, 4.0, 5.0, 5.5, 0, 0, 0),
                               clip(host, 9.5, 2.0, 1.0, 0, 0, 0.9), clip(host, 12, 3, 20, 0, 0, 1)};
    // The sample comparison renders without mastering; these settings count in the mastered
    // measurement and export of the damaged file further down.
    project.mastering = makeSettings(MasteringPreset::applePodcasts);
    expectStreamedAsKeptWhole(project);

    // A file damaged past the part a clip uses fails the render, streamed or whole. (A WAV cut
    // short is read to its last whole frame; a FLAC cut short is damaged.)
    const auto damaged = folder / "damaged.flac";
    audio_test::ffmpegEncode(host, damaged, {"-c:a", "flac"});
    // Cuts the end of the file only, while the clip uses its first second. The failure must come
    // from the file being damaged, not from the clip running into the damage.
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 3000);
    project.tracks[3].clips = {clip(damaged, 0, 1, 0, 0, 0, 0)};
    EXPECT_THROW(SorvikExportEngine::renderTimelineToBuffer(project, std::nullopt, false), AudioDSPError);
    EXPECT_THROW(SorvikExportEngine::measureTimeline(project, std::nullopt, true), AudioDSPError);
    EXPECT_THROW(SorvikExportEngine::exportProject(project, folder / "damaged-export.wav", SorvikExportFormat::wav24,
                                                   std::nullopt, true),
                 AudioDSPError);
    // A failed export must leave no file behind under the target's name.
    EXPECT_FALSE(std::filesystem::exists(folder / "damaged-export.wav"));
    // Two decodings of it, streamed, each of which stops short of the damage but one.
    project.tracks[3].clips = {clip(damaged, 0, 1, 0, 0, 0, 0), clip(damaged, 0.5, 1, 3, 0, 0, 0)};
    EXPECT_THROW(SorvikExportEngine::measureTimeline(project, std::nullopt, false, nullptr, {}, 0), AudioDSPError);
}

// Aims at clips shorter than a block: 0.02 s at 48 kHz is 960 frames, below even the smallest
// block of 1000, so a clip can begin and end inside one. The guest clip at 5.0 s ends at 1.05 s of
// its source, exactly where the next one starts, while the one at 5.2 s skips ahead. Those
// starting at 9.97 s and 13.95 s each cross the end of their file by 0.03 s.
TEST(StreamedMixdown, ShortClipsStackedAndChainedMixAsSourcesKeptWhole) {
    auto [folder, project] = interview("streamed-short-clips");
    const auto host = folder / "host.wav";   // 14 s at 48 kHz
    const auto guest = folder / "guest.wav"; // 10 s at 44.1 kHz, converted
    // Slivers stacked at one place, each a decoding of its own; slivers that follow one another
    // in the file with and without a gap between them; slivers across a source's end and past
    // it; beside the long clips of the interview.
    project.tracks[3].clips = {clip(guest, 2.0, 0.05, 0.3, 0, 0.01, 0.02), clip(guest, 2.0, 0.02, 4.0, 2, 0, 0),
                               clip(guest, 2.0, 0.06, 9.97, 0, 0.02, 0.02), clip(guest, 2.0, 0.04, 12, 0, 0, 0),
                               clip(host, 2.0, 0.03, 7.0, -1, 0.01, 0.01), clip(host, 2.0, 0.08, 13.95, 0, 0, 0.05),
                               clip(guest, 5.0, 0.05, 1.0, 0, 0, 0.01), clip(guest, 5.05, 0.05, 1.05, 0, 0.01, 0),
                               clip(guest, 5.2, 0.04, 2.0, 0, 0.01, 0.01), clip(host, 5.0, 0.1, 3.0, 0, 0, 0),
                               clip(host, 5.3, 0.06, 3.5, 0, 0.02, 0.02)};
    expectStreamedAsKeptWhole(project);
}

TEST(StreamedMixdown, AStopEndsAMeasurementAtItsNextBlock) {
    const auto [folder, base] = interview("streamed-stop");
    SorvikProject podcast = variants(base)[3].project;
    for (const double stopAt : {0.0, 0.3, 0.7}) {
        // A stop source cannot be reset once a stop is requested, so each round makes its own.
        std::stop_source stop;
        double last = 0;
        try {
            SorvikExportEngine::measureTimeline(podcast, std::nullopt, true, nullptr,
                                                {[&](double fraction) {
                                                     // Recorded before the stop is requested and on each
                                                     // report after it, so a measurement that carried on
                                                     // would push this value up. With a stop at 0.3 a
                                                     // last report of 0.34 passes and one of 0.35 fails.
                                                     last = fraction;
                                                     if (fraction >= stopAt) stop.request_stop();
                                                 },
                                                 stop.get_token()});
            ADD_FAILURE() << "measured to the end";
        } catch (const SorvikExportError& error) {
            EXPECT_EQ(error.kind(), SorvikExportError::Kind::cancelled);
        }
        EXPECT_LT(last, stopAt + 0.05) << stopAt;
    }
}

TEST(StereoBlockPipeline, StepsOnTheirOwnThreadsGiveWhatOneThreadGives) {
    // A running sum (state carried from block to block) between steps without state on several
    // threads: any block taken out of order would change every sum after it.
    constexpr std::size_t total = 100003;
    // 100003 frames in blocks of 977 make 102 full blocks and a last one of 349, so the short
    // final block is tested too.
    StereoBlockPipeline pipeline(977);
    double sum = 0;
    pipeline.add([](StereoBlockPipeline::Block& block) {
        for (std::size_t i = 0; i < block.frameCount; ++i) block.left[i] = block.left[i] * 0.5f + 1.0f;
    }, 4);
    // Added without a thread count, unlike its neighbours. The sum is shared by reference and has
    // no lock, so the result is right only if blocks come here one at a time and in order,
    // although four threads worked on them just before.
    pipeline.add([&sum](StereoBlockPipeline::Block& block) {
        for (std::size_t i = 0; i < block.frameCount; ++i) block.right[i] = static_cast<float>(sum += block.left[i]);
    });
    pipeline.add([](StereoBlockPipeline::Block& block) {
        for (std::size_t i = 0; i < block.frameCount; ++i) block.right[i] -= 1.0f;
    }, 3);
    std::vector<float> expected;
    double expectedSum = 0;
    // Repeats the three steps in one plain loop with the same float and double roundings, since
    // the comparison is exact. Inputs 0, 1, 2 become 1, 1.5, 2, the running sums 1, 2.5, 4.5 and
    // the outputs 0, 1.5, 3.5.
    for (std::size_t i = 0; i < total; ++i)
        expected.push_back(static_cast<float>(expectedSum += static_cast<float>(i % 1000) * 0.5f + 1.0f) - 1.0f);
    std::size_t produced = 0;
    std::vector<float> out;
    pipeline.run(
        [&](StereoBlockPipeline::Block& block) {
            // Once everything is produced this gives 0 frames, and the false returned below ends
            // the run.
            block.frameCount = std::min(block.left.size(), total - produced);
            for (std::size_t i = 0; i < block.frameCount; ++i) block.left[i] = static_cast<float>((produced + i) % 1000);
            produced += block.frameCount;
            return block.frameCount > 0;
        },
        [&](StereoBlockPipeline::Block& block) {
            out.insert(out.end(), block.right.begin(), block.right.begin() + static_cast<std::ptrdiff_t>(block.frameCount));
        });
    EXPECT_TRUE(out == expected);

    // The first failure anywhere ends the run and reaches the caller; the pipeline runs again.
    for (int failingStep = 0; failingStep < 3; ++failingStep) {
        StereoBlockPipeline failing(64);
        for (int step = 0; step < 3; ++step)
            failing.add([step, failingStep](StereoBlockPipeline::Block& block) {
                // Only block 5 fails, in the first, middle or last step by turns; the middle step
                // has two threads, so a failure on a shared step is covered as well.
                if (step == failingStep && block.index == 5) throw std::runtime_error("step failed");
            }, step == 1 ? 2 : 1);
        std::size_t blocks = 0;
        // This source never ends by itself, so the run can finish only through the failure.
        EXPECT_THROW(failing.run([](StereoBlockPipeline::Block& block) {
            block.frameCount = 64;
            return true;
        }, [&](StereoBlockPipeline::Block&) { ++blocks; }), std::runtime_error);
        // Blocks 0 to 4 may come out before the failure, but nothing from block 5 on. Fewer is
        // fine, as the failure may overtake blocks still under way.
        EXPECT_LE(blocks, 5u);
    }
}

// Run under ThreadSanitizer too: decodings ahead of the mix, pipeline steps on their own threads,
// a stop from the calling thread and a failure inside a step.
TEST(StreamedMixdownThreadSanitizerStress, DecodingsStepsStopsAndFailuresShareNothingUnguarded) {
    const auto [folder, base] = interview("streamed-threads");
    const std::vector<Variant> all = variants(base);
    // The plain mix runs without mastering and the two gains with it, so both kinds of run are put
    // under load.
    for (const Variant* variant : {&all[0], &all[7]}) {
        SCOPED_TRACE(variant->name);
        const LoudnessMeasurement whole = AudioDSPEngine::measureLoudness(
            SorvikExportEngine::renderTimelineToBuffer(variant->project, variant->rate, variant->master));
        EXPECT_EQ(SorvikExportEngine::measureTimeline(variant->project, variant->rate, variant->master), whole);
        std::stop_source stop;
        EXPECT_THROW(SorvikExportEngine::exportProject(variant->project, folder / "stopped.wav", SorvikExportFormat::wav24,
                                                       variant->rate, variant->master,
                                                       {[&](double fraction) {
                                                            if (fraction > 0.2) stop.request_stop();
                                                        },
                                                        stop.get_token()}),
                     SorvikExportError);
    }
    // Every source streamed, each clip's reading ahead of the next block.
    TimelineMixdownStream stream(base, std::nullopt, 0);
    std::vector<float> left(3001), right(3001);
    while (stream.render(left.data(), right.data(), left.size()) > 0) {
    }
    // A stream abandoned midway stops its decodings.
    TimelineMixdownStream abandoned(base, std::nullopt, 0);
    // Only one block is taken. The stream then lives until the end of the test, where its
    // destructor has to end whatever decoding is still going on.
    abandoned.render(left.data(), right.data(), left.size());

    // More slivers stacked at one place than decodings may run at once, so they take turns: in
    // full, and abandoned while most wait for theirs.
    SorvikProject stacked = base;
    // Alternates between the two files and starts 0.2 s further into them each time, up to 7.8 s,
    // so each sliver has real audio of its own to decode at the same second of the timeline.
    for (int index = 0; index < 40; ++index)
        stacked.tracks[3].clips.push_back(
            clip(folder / (index % 2 ? "guest.wav" : "host.wav"), 1.0, 0.03, 0.2 * index, 0, 0.01, 0.01));
    const StereoPCMBuffer whole = SorvikExportEngine::renderTimelineToBuffer(stacked, std::nullopt, false);
    TimelineMixdownStream full(stacked, std::nullopt, 0);
    std::vector<float> allLeft, allRight;
    while (const std::size_t frames = full.render(left.data(), right.data(), left.size())) {
        allLeft.insert(allLeft.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(frames));
        allRight.insert(allRight.end(), right.begin(), right.begin() + static_cast<std::ptrdiff_t>(frames));
    }
    EXPECT_TRUE(allLeft == whole.left && allRight == whole.right);
    TimelineMixdownStream cut(stacked, std::nullopt, 0);
    // The single block covers frames 0 to 3000, while the slivers start at 1 s, frame 48000 at the
    // project's rate. None of them has been mixed when the stream is destroyed.
    cut.render(left.data(), right.data(), left.size());
}
