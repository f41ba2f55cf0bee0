/*
 * Exercises the export engine from timeline to file: projects built in memory are rendered to
 * stereo buffers, mastered, written, and split into mid/side stems. Results are held against
 * samples worked out by hand, against files decoded back, or against a second route that must
 * agree exactly. The builders nest: clips go into tracks, tracks into a project, and a
 * constant-valued or speech-like WAV feeds the clips. Every test asks for a temporary directory
 * and shares nothing with the others but the fixed rate. Refused projects, failed writes, killed
 * processes and requested stops are covered too, and there the earlier files must survive.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <stop_token>
#include <csignal>
#include <limits>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Files/ZarnFileError.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Models/SorvikConversionError.hpp"
#include "SorvikCore/Models/MasteringPreset.hpp"
#include "SorvikCore/Support/AudioTestSignals.hpp"
#include "Support/TestSupport.hpp"

namespace {

using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;
using sorvik::test::writeFile;

// Serves both as the projects' default rate and as the factor from seconds to frame numbers, so
// 10.5 s is frame 504000. Sources written at this rate need no conversion unless a test asks for
// another one.
constexpr double rate = 48000;

// The clip plays the source from sourceStart for duration seconds and sits at timelineStart on the
// timeline. With the defaults it has 0 dB gain and no fades, so the source samples reach the track
// unchanged.
AudioClip clip(const std::filesystem::path& source, double timelineStart, double duration, double sourceStart = 0,
               double gainDB = 0, double fadeIn = 0, double fadeOut = 0) {
    // The source end is derived from start plus duration, so a NaN in either of them reaches the
    // end as well.
    return AudioClip::stored(ZarnUUID::random(), "clip", source.string(), sourceStart, duration,
                             sourceStart + duration, timelineStart, gainDB, fadeIn, fadeOut, 1, 0);
}

// Volume is a linear factor and pan runs from -1, hard left, with 0 as the centre. The defaults
// pass a clip through at its own level.
AudioTrack track(std::vector<AudioClip> clips, double volume = 1, double pan = 0, bool muted = false) {
    return AudioTrack(ZarnUUID::random(), "Track", volume, pan, muted, false, false, SorvikTrackColor::coral,
                      std::move(clips));
}

SorvikProject project(std::vector<AudioTrack> tracks, double sampleRate = rate) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    return SorvikProject(ZarnUUID::random(), "Show", sampleRate, std::move(tracks), {},
                         MasteringChainSettings::bypass(), SilenceDetectionConfig(-42, 0.5, 0.1, 0.2), now, now);
}

// A constant-valued source: every mixed sample shows the gains applied to it.
std::filesystem::path constantSource(const std::filesystem::path& folder, double seconds, float value = 0.5f) {
    // The name is fixed, so a second call for the same folder would write over the first source.
    const auto path = folder / "source.wav";
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // Samples are stored as 24-bit steps of 1/8388608. Values such as 0.5 and 0.25 survive that
    // exactly, while 0.1 is rounded, which matters when an expected sample is compared closely.
    SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(std::vector<float>(frames, value), rate), path,
                                          SorvikExportFormat::wav24);
    return path;
}

// The first track sounds from 10 s to 12 s, hard left at volume 1, and the second from 11 s to 12
// s, centred at volume 0.5. Frame 10.5 s therefore shows the first alone and 11.5 s shows the sum.
TEST(SorvikExportRender, PlacesClipsAtTheirFramesWithThePanLaw) {
    const auto folder = makeTemporaryDirectory("render");
    const auto source = constantSource(folder, 3);
    const auto mix = SorvikExportEngine::renderTimelineToBuffer(
        project({track({clip(source, 10, 2)}, 1, -1), track({clip(source, 11, 1)}, 0.5, 0)}), std::nullopt, false);
    // The mix runs from time 0 to the end of the last clip, 12 s or 576000 frames, and not from
    // the first clip.
    ASSERT_EQ(mix.frameCount(), static_cast<std::size_t>(std::ceil(rate * 12)));
    EXPECT_EQ(mix.left[0], 0.0f);
    // Frame 479999 is the last one before the clip, so a placement one frame too early would show
    // here.
    EXPECT_EQ(mix.left[static_cast<std::size_t>(10 * rate) - 1], 0.0f);
    // The expected value takes the same 24-bit rounding as the source file. For 0.5 that is
    // 4194304 / 8388608, exactly 0.5 again, but the formula still holds if the source value is
    // changed.
    const float quantised = std::nearbyint(0.5f * 8388608.0f) / 8388608.0f;
    // Hard left carries sqrt(2) times the volume on the left and nothing on the right.
    EXPECT_NEAR(mix.left[static_cast<std::size_t>(10.5 * rate)], quantised * std::sqrt(2.0f), 1e-6);
    EXPECT_NEAR(mix.right[static_cast<std::size_t>(10.5 * rate)], 0.0f, 1e-6);
    // A centred track sounds at its volume in both channels, overlapping clips add.
    EXPECT_NEAR(mix.right[static_cast<std::size_t>(11.5 * rate)], quantised * 0.5f, 1e-6);
    // 0.5 * (1.41421 + 0.5) is about 0.9571. Two products are added here, hence the wider
    // tolerance.
    EXPECT_NEAR(mix.left[static_cast<std::size_t>(11.5 * rate)], quantised * (std::sqrt(2.0f) + 0.5f), 1e-5);
}

// A bad stored value may stop a render only if that render uses it. Muted tracks are skipped, an
// explicit rate takes the place of the project's, and mastering settings count only when mastering
// is asked for. Values that can be read sensibly, such as a negative start or fade, are clamped
// and not refused.
TEST(SorvikExportRender, StoredValuesBlockARenderOnlyWhereItReadsThemAndCannotUseThem) {
    const auto folder = makeTemporaryDirectory("stored-values");
    const auto source = constantSource(folder, 10, 0.25f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Ten seconds at a constant 0.25, which gives the cases with a bad muted track something
    // audible to render.
    const auto voice = [&] { return track({clip(source, 0, 10)}); };
    const auto muted = [&](AudioClip stored) { return track({stored}, 1, 0, true); };
    struct Case {
        const char* name;
        SorvikProject project;
        // With nullopt the project's own rate applies, which is why an explicit 48000 lets a
        // project stored at 1e12 render. Inside this struct the name hides the file-wide rate; the
        // frame count in the loop below uses the file-wide one.
        std::optional<double> rate;
        bool master;
        const char* refusal; // empty: renders
    };
    // Two cases share this project: unmastered, the NaN target goes unread and the mix renders;
    // mastered, the same value must be refused.
    SorvikProject badMastering = project({voice()});
    badMastering.mastering.targetLUFS = nan;
    const Case cases[] = {
        {"negative start", project({track({clip(source, -0.25, 10)})}), std::nullopt, false, ""},
        {"negative fade", project({track({clip(source, 0, 10, 0, 0, -1, -2)})}), std::nullopt, false, ""},
        {"negative start on a muted track", project({voice(), muted(clip(source, -0.25, 1))}), std::nullopt, true, ""},
        {"NaN on a muted track", project({voice(), muted(clip(source, nan, nan, nan, nan, nan, nan))}), std::nullopt,
         true, ""},
        {"NaN on an audible track", project({voice(), track({clip(source, 1, nan)})}), std::nullopt, false,
         "The duration of clip \"clip\" is not a finite number (nan)."},
        {"absurd rate", project({voice()}, 1e12), std::nullopt, false, "The sample rate is too large"},
        {"absurd rate, explicit rate", project({voice()}, 1e12), 48000.0, false, ""},
        {"absurd explicit rate", project({voice()}), 0.0, false, "The sample rate must be above 0 Hz"},
        {"start beyond any timeline", project({track({clip(source, 1e300, 1)})}), std::nullopt, false,
         "The timeline start of clip \"clip\" is too large"},
        {"NaN mastering, unmastered", badMastering, std::nullopt, false, ""},
        {"NaN mastering, mastered", badMastering, std::nullopt, true, "The loudness target"},
    };
    for (const Case& item : cases) {
        try {
            const StereoPCMBuffer mix = SorvikExportEngine::renderTimelineToBuffer(item.project, item.rate, item.master);
            // Getting here without an exception is right only for a case with an empty refusal.
            EXPECT_STREQ(item.refusal, "") << item.name << " rendered";
            // The voice from its first frame (a negative start is floored at 0, a negative fade
            // is none) to the timeline's end: its ten seconds, or where a clip placed at -0.25 s ends.
            const double seconds = std::string_view(item.name) == "negative start" ? 9.75 : 10;
            // -0.25 + 10 leaves 9.75 s, or 468000 frames, and the other rendered cases give
            // 480000. Both are whole numbers, so the cast cuts nothing off.
            EXPECT_EQ(mix.frameCount(), static_cast<std::size_t>(seconds * rate)) << item.name;
            // Finding 0.25 in the very first and last frame also shows that fades of -1 s and -2 s
            // ramp neither end. Mastered cases are checked for their length alone.
            if (!item.master) {
                EXPECT_NEAR(mix.left.front(), 0.25f, 1e-6) << item.name;
                EXPECT_NEAR(mix.left.back(), 0.25f, 1e-6) << item.name;
            }
        } catch (const SorvikConversionError& error) {
            // The first character is tested as well because every string starts with an empty one:
            // without that test, a case that should render would pass when it throws.
            EXPECT_TRUE(*item.refusal && error.description().starts_with(item.refusal))
                << item.name << ": " << error.description();
        }
    }
}

// A 3 s clip over a 1 s source, with a gain of about 2, a 0.5 s fade-in and a 0.25 s fade-out. The
// fade-out has to be laid against the end of the sound that exists, not against the clip's stored
// end at 3 s.
TEST(SorvikExportRender, FadesAndGainShapeTheClipAndAShortSourceEndsEarly) {
    const auto folder = makeTemporaryDirectory("fades");
    const auto source = constantSource(folder, 1, 0.25f);
    const auto mix = SorvikExportEngine::renderTimelineToBuffer(
        project({track({clip(source, 0, 3, 0, 6.0206, 0.5, 0.25)})}), std::nullopt, false);
    // The length follows the clip's stored 3 s even though the source runs out after 1 s.
    ASSERT_EQ(mix.frameCount(), static_cast<std::size_t>(3 * rate));
    const float gain = static_cast<float>(std::pow(10.0, 6.0206 / 20.0));
    EXPECT_EQ(mix.left[0], 0.0f);
    // Frame 12000 is 0.25 s, halfway through the fade-in, so a linear ramp gives 0.5 * 2 * 0.25 =
    // 0.25.
    EXPECT_NEAR(mix.left[12000], 0.5f * gain * 0.25f, 1e-6);
    // Frame 30000 lies between the end of the fade-in at 24000 and the start of the fade-out at
    // 36000, so the gain alone applies.
    EXPECT_NEAR(mix.left[30000], gain * 0.25f, 1e-6);
    // Only the 1 s of source is mixed, and the fade-out ends there.
    EXPECT_LT(std::abs(mix.left[47999]), 1e-6);
    // The first frame after the source's data, which must be exactly silent.
    EXPECT_EQ(mix.left[48000], 0.0f);
}

// Two refusals with different types: a timeline with nothing audible raises SorvikExportError,
// while an unusable rate raises SorvikConversionError. Callers that catch one do not thereby catch
// the other.
TEST(SorvikExportRender, RefusesSilentTimelinesAndUnusableProjects) {
    const auto folder = makeTemporaryDirectory("empty");
    const auto source = constantSource(folder, 1);
    // A muted clip and a pair of empty tracks must give the same message. FAIL returns from this
    // lambda, not from the test, so the later checks still run.
    const auto expectEmpty = [](const SorvikProject& p) {
        try {
            SorvikExportEngine::renderTimelineToBuffer(p, std::nullopt, false);
            FAIL() << "rendered";
        } catch (const SorvikExportError& error) {
            EXPECT_EQ(error.description(), "Timeline contains no audible audio clips to export.");
        }
    };
    expectEmpty(project({track({clip(source, 0, 1)}, 1, 0, true)}));
    expectEmpty(project({track({}), track({})}));
    // NaN is listed beside zero and the negative rate because it compares false with every number,
    // so a check written as rate <= 0 would let it through.
    for (double badRate : {0.0, -48000.0, std::nan("")})
        EXPECT_THROW(SorvikExportEngine::renderTimelineToBuffer(project({track({clip(source, 0, 1)})}, badRate),
                                                                std::nullopt, false),
                     SorvikConversionError)
            << badRate;
}

// A missing source costs its sound but not its time. The clips fill 0-2, 2-3, 3-4 and 4-5 s, and
// only the one from 2 to 3 s has a readable file.
TEST(SorvikExportRender, MissingSourcesRenderSilentAndAreListedOnce) {
    const auto folder = makeTemporaryDirectory("missing");
    const auto source = constantSource(folder, 1);
    const auto gone = folder / "gone.wav";
    // Up to its NUL this path names the source: it names no file all the same.
    const std::filesystem::path withNUL = source.string() + std::string(1, '\0') + "/garbage";
    std::vector<std::string> missing;
    const auto mix = SorvikExportEngine::renderTimelineToBuffer(
        project({track({clip(gone, 0, 2), clip(source, 2, 1), clip(gone, 3, 1), clip(withNUL, 4, 1)})}), std::nullopt,
        false, &missing);
    // The last clip is one of the missing ones, so 5 s shows that unreadable clips still count
    // towards the length.
    EXPECT_EQ(mix.frameCount(), static_cast<std::size_t>(5 * rate));
    EXPECT_EQ(mix.left[100], 0.0f);
    EXPECT_NE(mix.left[static_cast<std::size_t>(2.5 * rate)], 0.0f);
    EXPECT_EQ(mix.left[static_cast<std::size_t>(4.5 * rate)], 0.0f);
    // The file used by two clips appears once, the order is that of first use, and the path with
    // the NUL is reported in full, not cut at the NUL.
    EXPECT_EQ(missing, (std::vector<std::string>{gone.string(), withNUL.string()}));
}

// The tolerance is the allowed difference in integrated loudness after a round trip: tight for
// PCM, wider for AAC, which does not restore the samples exactly.
struct FormatCase {
    SorvikExportFormat format;
    const char* extension;
    double loudnessTolerance;
};

TEST(SorvikExportWriter, EveryFormatDecodesBackWithItsLengthRateAndLoudness) {
    const auto folder = makeTemporaryDirectory("formats");
    std::vector<float> left(static_cast<std::size_t>(2 * 44100)), right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0));
        right[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 660 * i / 44100.0));
    }
    // The rate differs from the 48000 used elsewhere, so a writer that ignored the buffer's rate
    // would be noticed.
    const StereoPCMBuffer buffer(left, right, 44100);
    const auto reference = AudioDSPEngine::measureLoudness(buffer);
    for (const FormatCase& format : {FormatCase{SorvikExportFormat::wav24, "wav", 0.01},
                                     FormatCase{SorvikExportFormat::aiff24, "aiff", 0.01},
                                     FormatCase{SorvikExportFormat::m4aAAC192, "m4a", 0.5},
                                     FormatCase{SorvikExportFormat::m4aAAC320, "m4a", 0.5}}) {
        // Both AAC cases use out.m4a, so the second also writes over an existing export.
        const auto path = folder / (std::string("out.") + format.extension);
        SorvikExportEngine::writeStereoBuffer(buffer, path, format.format);
        const auto decoded = AudioDSPEngine::loadStereoBuffer(path);
        EXPECT_EQ(decoded.sampleRate, 44100) << format.extension;
        // PCM must return exactly 2 * 44100 = 88200 frames. AAC is coded in fixed-size packets and
        // may add padding, so it gets a slack of 2048 frames.
        EXPECT_NEAR(static_cast<double>(decoded.frameCount()), 88200.0, format.format == SorvikExportFormat::wav24 || format.format == SorvikExportFormat::aiff24 ? 0.0 : 2048.0)
            << format.extension;
        EXPECT_NEAR(AudioDSPEngine::measureLoudness(decoded).integratedLUFS, reference.integratedLUFS,
                    format.loudnessTolerance)
            << format.extension;
    }
}

TEST(SorvikExportWriter, PcmIs24BitInTheRightByteOrderAndSaturates) {
    const auto folder = makeTemporaryDirectory("pcm");
    // Samples are interleaved in the file as 1.5, -1, -2, 0, 0.5, NaN. At 3 bytes each that makes
    // 18 bytes, with the sample at index n starting at byte 3 * n.
    const StereoPCMBuffer buffer({1.5f, -2.0f, 0.5f}, {-1.0f, 0.0f, std::nanf("")}, 48000);
    SorvikExportEngine::writeStereoBuffer(buffer, folder / "a.wav", SorvikExportFormat::wav24);
    SorvikExportEngine::writeStereoBuffer(buffer, folder / "a.aiff", SorvikExportFormat::aiff24);
    const std::string wav = readFile(folder / "a.wav");
    // An assertion and not an expectation, since the substr calls below count back from the end
    // and need at least this many bytes.
    ASSERT_GE(wav.size(), 44u + 18u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The samples are taken from the tail, so the check does not depend on the header's length,
    // but it does need the data to be the last thing in the file.
    const std::string wavData = wav.substr(wav.size() - 18);
    // Little-endian: full-scale positive saturates at 0x7FFFFF instead of wrapping.
    EXPECT_EQ(wavData.substr(0, 3), std::string("\xFF\xFF\x7F", 3));
    // -1.0 becomes -8388608, or 0x800000, and -2.0 in the next sample is clamped to the same
    // value. The explicit length 3 is needed because a plain C string would end at the first zero
    // byte.
    EXPECT_EQ(wavData.substr(3, 3), std::string("\x00\x00\x80", 3));
    EXPECT_EQ(wavData.substr(6, 3), std::string("\x00\x00\x80", 3));
    // 0.5 * 8388608 is 4194304, or 0x400000, stored with its low byte first.
    EXPECT_EQ(wavData.substr(12, 3), std::string("\x00\x00\x40", 3));
    EXPECT_EQ(wavData.substr(15, 3), std::string("\x00\x00\x00", 3));  // NaN written as silence
    const std::string aiff = readFile(folder / "a.aiff");
    EXPECT_EQ(aiff.substr(0, 4), "FORM");
    // The same saturated first sample, now with the most significant byte first as AIFF stores it.
    EXPECT_EQ(aiff.substr(aiff.size() - 18, 3), std::string("\x7F\xFF\xFF", 3));
}

// A target is either replaced by a complete file or left alone. Three failures are tried: an
// encoder that cannot start, a target that is a folder, and a buffer with no frames.
TEST(SorvikExportWriter, AFailedWriteKeepsThePreviousFileAndAFolderIsNeverReplaced) {
    const auto folder = makeTemporaryDirectory("atomic");
    const auto target = folder / "take.m4a";
    writeFile(target, "previous export");
    // 9000 Hz is no AAC rate: the encoder refuses it before the target is touched.
    const StereoPCMBuffer odd(std::vector<float>(9000, 0.1f), 9000);
    try {
        SorvikExportEngine::writeStereoBuffer(odd, target, SorvikExportFormat::m4aAAC256);
        FAIL() << "wrote";
    } catch (const SorvikExportError& error) {
        EXPECT_EQ(error.kind(), SorvikExportError::Kind::writerCreationFailed);
        // Searching from position 0 and expecting 0 tests the start of the message; the text after
        // the colon is left open.
        EXPECT_EQ(error.description().rfind("Could not initialize audio file writer: ", 0), 0u);
    }
    EXPECT_EQ(readFile(target), "previous export");
    // One entry means the target alone is left, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    const auto folderTarget = folder / "album";
    std::filesystem::create_directories(folderTarget / "inside");
    // Which exception is raised is left open here; what counts is that the folder and its contents
    // are still there afterwards.
    EXPECT_ANY_THROW(SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(std::vector<float>(10, 0.1f), 48000),
                                                           folderTarget, SorvikExportFormat::wav24));
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget / "inside"));
    EXPECT_THROW(SorvikExportEngine::writeStereoBuffer(StereoPCMBuffer(), folder / "empty.wav",
                                                       SorvikExportFormat::wav24),
                 SorvikExportError);
}

// The export runs in a forked child so that it can be killed in mid-write. SIGKILL cannot be
// caught, so the result must not depend on cleanup code in the dying process; SIGTERM is the
// ordinary request to end.
TEST(SorvikExportWriter, AKilledExportLeavesThePreviousFileAndNothingElse) {
    for (const int signalNumber : {SIGKILL, SIGTERM}) {
        const auto folder = makeTemporaryDirectory("killed");
        const auto target = folder / "mix.wav";
        writeFile(target, "the previous mix");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Ten minutes of audio: long enough to be caught mid-write.
            const StereoPCMBuffer big(std::vector<float>(48000 * 600, 0.25f), 48000);
            // 28.8 million stereo frames at 6 bytes each come to about 173 MB.
            SorvikExportEngine::writeStereoBuffer(big, target, SorvikExportFormat::wav24);
            // Leaves the child at once, so it neither goes on with the remaining tests nor runs
            // the exit handlers copied from the parent.
            _exit(0);
        }
        // A kill before the write began would prove nothing. The answer is checked only after the
        // child has been killed and reaped, so a failure here leaves no process behind.
        const bool writing = sorvik::test::waitForTemporaryFileBeingWritten(child, folder, 1'000'000);
        kill(child, signalNumber);
        int status = 0;
        // The folder may be inspected only once the child is gone, because until then it could
        // still change it.
        waitpid(child, &status, 0);
        EXPECT_TRUE(writing) << signalNumber;
        // False if the child ended by itself, which would mean that the signal came too late to
        // interrupt anything.
        EXPECT_TRUE(WIFSIGNALED(status)) << signalNumber;
        EXPECT_TRUE(sorvik::test::fileHolds(target, "the previous mix")) << signalNumber;
        // A killed child removes nothing itself, so a leftover temporary file would be listed
        // here.
        EXPECT_EQ(sorvik::test::folderEntries(folder), std::vector<std::string>{"mix.wav"}) << signalNumber;
    }
}

// masterFile must write the same bytes as decoding the file, mastering the whole buffer and
// writing that. The cases cover all stages together, a second corrective gain, the limiter alone,
// an input already at its target, and a chain that does nothing.
TEST(SorvikExportWriter, AFileMasteredAsAStreamEqualsTheWholeBufferMastered) {
    const auto folder = makeTemporaryDirectory("streamed-mastering");
    const auto input = folder / "voice.wav";
    // Longer than one streamed block, and ending inside one.
    audio_test::writeWAV(input, {audio_test::speechLike(6.3, 44100, 11), audio_test::speechLike(6.3, 44100, 12)}, 44100,
                         audio_test::WAVEncoding::pcm24);
    // These settings match those of everyMasteringStage() further down, so a stage added to one
    // belongs in the other too.
    MasteringChainSettings everyStage = makeSettings(MasteringPreset::applePodcasts);
    everyStage.highPassEnabled = everyStage.noiseGateEnabled = everyStage.eqEnabled = true;
    everyStage.deEsserEnabled = everyStage.compressorEnabled = true;
    everyStage.presenceBoostDB = 2;
    everyStage.eqBands[3] = SorvikEQBand(3, 250, -3, 1.0);
    MasteringChainSettings loudAndLow = MasteringChainSettings::bypass();
    loudAndLow.normalizeEnabled = loudAndLow.limiterEnabled = true;
    loudAndLow.targetLUFS = -9;          // the soft clip at -6 dB takes loudness away,
    loudAndLow.limiterCeilingDB = -6;    // so the chain corrects with a second gain
    MasteringChainSettings limiterOnly = MasteringChainSettings::bypass();
    limiterOnly.limiterEnabled = true;
    limiterOnly.limiterCeilingDB = -12;
    // Already at its target: no gain, yet the ceiling holds.
    MasteringChainSettings atTarget = loudAndLow;
    // Measured on the decoded file and not on the generated signal, so the 24-bit rounding is
    // already included in the target.
    atTarget.targetLUFS = AudioDSPEngine::measureIntegratedLoudness(AudioDSPEngine::loadStereoBuffer(input));
    atTarget.limiterCeilingDB = -12;
    const std::pair<const char*, MasteringChainSettings> cases[] = {
        {"every stage", everyStage}, {"two gains", loudAndLow}, {"limiter only", limiterOnly},
        {"at its target", atTarget}, {"bypass", MasteringChainSettings::bypass()}};
    for (const auto& [name, settings] : cases) {
        const StereoPCMBuffer decoded = AudioDSPEngine::loadStereoBuffer(input);
        const StereoPCMBuffer mastered = AudioDSPEngine::applyMasteringChain(decoded, settings);
        SorvikExportEngine::writeStereoBuffer(mastered, folder / "whole.wav", SorvikExportFormat::wav24);
        const auto result =
            SorvikExportEngine::masterFile(input, folder / "streamed.wav", SorvikExportFormat::wav24, settings);
        // Compared inside EXPECT_TRUE so that a mismatch reports the case name and does not print
        // two whole audio files.
        EXPECT_TRUE(readFile(folder / "streamed.wav") == readFile(folder / "whole.wav")) << name;
        // The reported loudness must equal the whole-buffer measurement exactly, so reading the
        // input in blocks may not change the figures either.
        EXPECT_EQ(result.input, AudioDSPEngine::measureLoudness(decoded)) << name;
        EXPECT_EQ(result.output, AudioDSPEngine::measureLoudness(mastered)) << name;
        EXPECT_EQ(result.sampleRate, 44100) << name;
        if (settings.limiterEnabled) {
            EXPECT_LE(result.output.peakDB, settings.limiterCeilingDB) << name;
        }
    }
    // Nothing is written from an input that does not decode.
    writeFile(folder / "broken.wav", "RIFF");
    EXPECT_THROW(SorvikExportEngine::masterFile(folder / "broken.wav", folder / "out.wav", SorvikExportFormat::wav24,
                                                loudAndLow),
                 AudioDSPError);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
}

// First the result of a bounce is compared with the file on disk, then three stem exports go into
// one folder to show how names are built and kept apart.
TEST(SorvikExportProject, ResultDescribesTheFileAndStemsNeverOverwrite) {
    const auto folder = makeTemporaryDirectory("project");
    const auto source = constantSource(folder, 2, 0.1f);
    auto show = project({track({clip(source, 0, 2), clip(folder / "lost.wav", 2, 1)})});
    // The "out" folder is not created by the test, so the export has to make it. The lost clip
    // still counts, giving 2 + 1 = 3 s.
    const auto result = SorvikExportEngine::exportProject(show, folder / "out" / "show.wav",
                                                          SorvikExportFormat::wav24, std::nullopt, false);
    EXPECT_EQ(result.outputURL, folder / "out" / "show.wav");
    EXPECT_EQ(result.sampleRate, rate);
    EXPECT_DOUBLE_EQ(result.duration, 3.0);
    EXPECT_EQ(result.fileSizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(result.outputURL)));
    EXPECT_EQ(result.missingSourcePaths, std::vector<std::string>{(folder / "lost.wav").string()});
    EXPECT_GT(result.loudness.integratedLUFS, -70);

    // The slash would split the file name into folders and becomes a dash, and the trailing space
    // is dropped, leaving "Show-Ep 1". Without a base name the stems are named after the project.
    show.name = "Show/Ep 1 ";
    const auto first = SorvikExportEngine::exportMidSideStems(show, folder / "stems", std::nullopt,
                                                              SorvikExportFormat::m4aAAC256);
    EXPECT_EQ(first.vocalURL.filename(), "Show-Ep 1_Vocal_Center.m4a");
    EXPECT_EQ(first.instrumentalURL.filename(), "Show-Ep 1_Side_Instrumental.m4a");
    // A base name of blanks counts as given but empty: it falls back to "Sorvik" and not to the
    // project's name.
    const auto second = SorvikExportEngine::exportMidSideStems(show, folder / "stems", std::string("  "),
                                                               SorvikExportFormat::wav24);
    EXPECT_EQ(second.vocalURL.filename(), "Sorvik_Vocal_Center.wav");
    const auto third = SorvikExportEngine::exportMidSideStems(show, folder / "stems", std::string("  "),
                                                              SorvikExportFormat::wav24);
    // The same request again finds both names taken. The two stems move to _2 together, so a pair
    // can still be recognised, and the earlier files stay.
    EXPECT_EQ(third.vocalURL.filename(), "Sorvik_Vocal_Center_2.wav");
    EXPECT_EQ(third.instrumentalURL.filename(), "Sorvik_Side_Instrumental_2.wav");
    EXPECT_TRUE(std::filesystem::exists(second.vocalURL));
}

// A project of one speech-like track long enough for many blocks, through every mastering stage
// and a normalisation that corrects twice.
struct SpokenProject {
    // Holds voice.wav, the clip's source, so it must exist for as long as the project is rendered.
    // Tests also write their output here.
    std::filesystem::path folder;
    SorvikProject show;
};

// The clip takes 19 s of a 20 s source and starts at 0.5 s, so the mix begins with silence and
// lasts 19.5 s, or 936000 frames at 48000 Hz. The mastering is stored in the project and takes
// effect when a render is asked to master.
SpokenProject spokenProject(const char* name, const MasteringChainSettings& mastering) {
    const auto folder = makeTemporaryDirectory(name);
    const auto source = folder / "voice.wav";
    audio_test::writeWAV(source, {audio_test::speechLike(20, rate, 3), audio_test::speechLike(20, rate, 4)},
                         static_cast<int>(rate), audio_test::WAVEncoding::pcm24);
    SorvikProject show = project({track({clip(source, 0.5, 19)})});
    show.mastering = mastering;
    return {folder, show};
}

// Switches five stages on explicitly on top of the preset, so the coverage does not hang on which
// ones the preset enables.
MasteringChainSettings everyMasteringStage() {
    MasteringChainSettings settings = makeSettings(MasteringPreset::applePodcasts);
    settings.highPassEnabled = settings.noiseGateEnabled = settings.eqEnabled = true;
    settings.deEsserEnabled = settings.compressorEnabled = true;
    settings.presenceBoostDB = 2;
    settings.eqBands[3] = SorvikEQBand(3, 250, -3, 1.0);
    return settings;
}

// Here the source of the blocks is the timeline mix and not a file. The reference renders the same
// project unmastered and applies the chain to the finished buffer.
TEST(SorvikExportRender, MasteringBlockByBlockEqualsTheWholeBufferChain) {
    MasteringChainSettings twoGains = MasteringChainSettings::bypass();
    twoGains.normalizeEnabled = twoGains.limiterEnabled = true;
    // A target of -9 under a ceiling of -6 dB makes the limiter take loudness away after the first
    // gain, which calls for the second one.
    twoGains.targetLUFS = -9;
    twoGains.limiterCeilingDB = -6;
    MasteringChainSettings limiterOnly = MasteringChainSettings::bypass();
    limiterOnly.limiterEnabled = true;
    limiterOnly.limiterCeilingDB = -12;
    const std::pair<const char*, MasteringChainSettings> cases[] = {
        {"every stage", everyMasteringStage()}, {"two gains", twoGains}, {"limiter only", limiterOnly}};
    for (const auto& [name, settings] : cases) {
        const auto [folder, show] = spokenProject("blockwise-mastering", settings);
        const StereoPCMBuffer mastered = SorvikExportEngine::renderTimelineToBuffer(show, std::nullopt, true);
        const StereoPCMBuffer whole = AudioDSPEngine::applyMasteringChain(
            SorvikExportEngine::renderTimelineToBuffer(show, std::nullopt, false), settings);
        // Exact equality is asked for: a filter or envelope that started afresh at a block
        // boundary would show up as differing samples.
        EXPECT_TRUE(mastered.left == whole.left && mastered.right == whole.right) << name;
        EXPECT_EQ(mastered.sampleRate, whole.sampleRate) << name;
    }
}

// Three routes are compared: the render to a buffer, the project export, and masterFile run on the
// written mix. When the mix needs neither gain nor limiting, all three must hand back its samples
// untouched.
TEST(SorvikExportRender, AMixAtItsTargetWithinTheCeilingIsExportedAsItCame) {
    // The spoken project's mix peaks under -1 dB: within the ceiling, and above its knee.
    const auto [folder, plain] = spokenProject("at-target", MasteringChainSettings::bypass());
    const StereoPCMBuffer mix = SorvikExportEngine::renderTimelineToBuffer(plain, std::nullopt, false);
    float peak = 0;
    for (const auto* channel : {&mix.left, &mix.right})
        for (const float sample : *channel) peak = std::max(peak, std::fabs(sample));
    const double peakDB = 20 * std::log10(peak);
    // The higher ceiling used below is the peak plus 0.5 dB. This guards that it stays under full
    // scale, and the test stops here if the speech signal ever gets too loud for that.
    ASSERT_LT(peakDB + 0.5, -0.05);
    // Files hold 24-bit samples, so the file routes are compared with the mix after one such round
    // trip and not with the float buffer.
    SorvikExportEngine::writeStereoBuffer(mix, folder / "mix.wav", SorvikExportFormat::wav24);
    const StereoPCMBuffer written = AudioDSPEngine::loadStereoBuffer(folder / "mix.wav");

    MasteringChainSettings settings = MasteringChainSettings::bypass();
    settings.normalizeEnabled = settings.limiterEnabled = true;
    // The target is 0.1 off the measured loudness on purpose: so small a gap must count as being
    // at the target and bring no gain.
    settings.targetLUFS = AudioDSPEngine::measureIntegratedLoudness(mix) + 0.1;
    // With a peak of -1.5 dB, for example, the ceilings would be -1 dB, which leaves the mix
    // alone, and -3.5 dB, which forces the limiter to work although no gain is due.
    const struct {
        const char* name;
        double ceilingDB;
        bool asItCame;
    } cases[] = {{"within the ceiling", peakDB + 0.5, true}, {"over the ceiling", peakDB - 2, false}};
    for (const auto& example : cases) {
        SorvikProject show = plain;
        show.mastering = settings;
        show.mastering.limiterCeilingDB = example.ceilingDB;
        const StereoPCMBuffer mastered = SorvikExportEngine::renderTimelineToBuffer(show, std::nullopt, true);
        SorvikExportEngine::exportProject(show, folder / "export.wav", SorvikExportFormat::wav24, std::nullopt, true);
        const auto file =
            SorvikExportEngine::masterFile(folder / "mix.wav", folder / "file.wav", SorvikExportFormat::wav24, show.mastering);
        const StereoPCMBuffer exported = AudioDSPEngine::loadStereoBuffer(folder / "export.wav");
        const StereoPCMBuffer fileMastered = AudioDSPEngine::loadStereoBuffer(folder / "file.wav");
        if (example.asItCame) {
            EXPECT_TRUE(mastered.left == mix.left && mastered.right == mix.right) << example.name;
            EXPECT_TRUE(exported.left == written.left && exported.right == written.right) << example.name;
            EXPECT_TRUE(fileMastered.left == written.left && fileMastered.right == written.right) << example.name;
        } else {
            // A hot mix at its target still comes out under the ceiling, the same on every path.
            EXPECT_LE(AudioDSPEngine::measureLoudness(mastered).peakDB, example.ceilingDB) << example.name;
            EXPECT_LE(file.output.peakDB, example.ceilingDB) << example.name;
            EXPECT_TRUE(readFile(folder / "export.wav") == readFile(folder / "file.wav")) << example.name;
        }
    }
}

// The same checks on the reports run for a render, a plain bounce, a mastered AAC bounce and a
// stem export. Listening must not alter the sound either, which the first case tests at 44100 Hz,
// where the source also has to be converted.
TEST(SorvikExportProgress, RisesToOneInSmallStepsForEveryExport) {
    const auto [folder, show] = spokenProject("progress", everyMasteringStage());
    using Run = std::function<void(const SorvikExportEngine::ExportProgress&)>;
    const std::pair<const char*, Run> cases[] = {
        {"mastered render",
         [&](const auto& progress) {
             // Decoded (and converted) in blocks to tell the progress, the mix is the one decoded whole.
             const auto observed = SorvikExportEngine::renderTimelineToBuffer(show, 44100, true, nullptr, progress);
             const auto unobserved = SorvikExportEngine::renderTimelineToBuffer(show, 44100, true);
             EXPECT_TRUE(observed.left == unobserved.left && observed.right == unobserved.right);
         }},
        {"plain bounce",
         [&](const auto& progress) {
             SorvikExportEngine::exportProject(show, folder / "plain.wav", SorvikExportFormat::wav24, 44100, false,
                                               progress);
         }},
        {"mastered AAC bounce",
         [&](const auto& progress) {
             SorvikExportEngine::exportProject(show, folder / "mastered.m4a", SorvikExportFormat::m4aAAC256,
                                               std::nullopt, true, progress);
         }},
        {"stems",
         [&](const auto& progress) {
             SorvikExportEngine::exportMidSideStems(show, folder, std::nullopt, SorvikExportFormat::wav24, progress);
         }},
    };
    for (const auto& [name, run] : cases) {
        std::vector<double> reports;
        const auto caller = std::this_thread::get_id();
        bool sameThread = true;
        // Only the callback is supplied and the stop token keeps its default, so these runs go to
        // their end.
        run({[&](double fraction) {
            reports.push_back(fraction);
            // Reports must arrive on the thread that called the export. The vector and the flag
            // are written here without a lock, which relies on that.
            sameThread = sameThread && std::this_thread::get_id() == caller;
        }});
        ASSERT_FALSE(reports.empty()) << name;
        EXPECT_TRUE(sameThread) << name;
        EXPECT_EQ(reports.back(), 1.0) << name;
        EXPECT_GT(reports.front(), 0.0) << name;
        // The check fails when a value is less than or equal to the one before it, so a repeated
        // fraction such as 0.2, 0.2 is caught along with a falling one.
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end(), std::less_equal<>())) << name << ": strictly rising";
        // Per block, not only per stage; yet never per sample.
        EXPECT_GE(reports.size(), 20u) << name;
        // For a mix of 936000 frames this upper bound means over 900 frames per report on average.
        EXPECT_LE(reports.size(), 1001u) << name;
    }
}

// A stop is requested at a chosen point of the run, and the export must then end with the
// cancelled error, soon after the request, with the files on disk as they were before.
TEST(SorvikExportProgress, AStopEndsTheExportAndLeavesThePreviousFiles) {
    const auto [folder, show] = spokenProject("cancel", everyMasteringStage());
    const auto target = folder / "show.wav";
    const auto stemFolder = folder / "stems";
    std::filesystem::create_directories(stemFolder);
    // This is a name the stem export would use itself, so the test can tell whether a cancelled
    // run added or removed anything next to it.
    writeFile(stemFolder / "Show_Side_Instrumental.wav", "an earlier stem");
    struct Case {
        const char* name;
        bool stems;
        double stopAt; // the reported fraction at which the stop is requested
    };
    // The bounce writes last (from about 0.8), the stems' second file from about 0.68.
    for (const Case& cut : {Case{"before it starts", false, -1}, Case{"while mixing", false, 0.1},
                            Case{"while mastering", false, 0.5}, Case{"while writing", false, 0.95},
                            Case{"stems while mixing", true, 0.2}, Case{"stems between the files", true, 0.9}}) {
        SCOPED_TRACE(cut.name);
        writeFile(target, "the previous bounce");
        std::stop_source stop;
        // With a negative stopAt the stop is already requested when the export is called, so the
        // run has no need of a report to learn of it.
        if (cut.stopAt < 0) stop.request_stop();
        double last = 0;
        const SorvikExportEngine::ExportProgress progress{[&](double fraction) {
                                                              last = fraction;
                                                              // The request is made from inside the report, on the
                                                              // first fraction at or past stopAt. Reports after
                                                              // that still update last, which is how the delay
                                                              // before stopping is measured.
                                                              if (fraction >= cut.stopAt) stop.request_stop();
                                                          },
                                                          stop.get_token()};
        try {
            if (cut.stems) {
                SorvikExportEngine::exportMidSideStems(show, stemFolder, std::nullopt, SorvikExportFormat::wav24,
                                                       progress);
            } else {
                SorvikExportEngine::exportProject(show, target, SorvikExportFormat::wav24, std::nullopt, true,
                                                  progress);
            }
            ADD_FAILURE() << "the export ran to its end";
        } catch (const SorvikExportError& error) {
            EXPECT_EQ(error.kind(), SorvikExportError::Kind::cancelled);
            EXPECT_STREQ(error.what(), "Export cancelled.");
        }
        // A stop at 0.5 must be noticed before 0.55 is reported. For the case stopped in advance
        // the bound is 0.05, since the negative stopAt is raised to 0 first.
        EXPECT_LT(last, std::max(cut.stopAt, 0.0) + 0.05) << "stopped at the next block";
        EXPECT_EQ(readFile(target), "the previous bounce");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(stemFolder))
            left.push_back(entry.path().filename().string());
        // At 0.9 the first stem has been written and the second is under way, yet neither may
        // appear: the pair is published as a whole or not at all.
        EXPECT_EQ(left, std::vector<std::string>{"Show_Side_Instrumental.wav"}) << "no half pair, no temporary file";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3) << "voice, bounce, stems";
    }
}

} // namespace
