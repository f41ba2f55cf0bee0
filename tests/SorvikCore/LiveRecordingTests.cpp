/*
 * Records from a hand-driven null device and checks what the take on disk holds. The input signal
 * is a pure function of frame and channel, so a decoded take is compared sample by sample against
 * freshly computed values. Most tests start a take through RecordingRig, push frames with capture,
 * stop and decode; others drive WAVRecordingFile or LiveRecordingWriter directly to reach states
 * the engine hides. A thread of the writer's own fills the file, so tests that look at a running
 * take poll with a limit instead of expecting the result at once.
 */
#include "LiveAudioTestFiles.hpp"
#include "Support/FullDiskSink.hpp"
#include "Support/TestSupport.hpp"

#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Files/ZarnFileError.hpp"
#include "SorvikCore/Engine/Live/LiveAudioFileReader.hpp"
#include "SorvikCore/Engine/Recording/LiveRecordingWriter.hpp"
#include "SorvikCore/Engine/Recording/RecordingByteSink.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <numbers>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

// POSIX leaves this declaration to the program. The crash test copies the list to build its
// child's environment.
extern char** environ;

using namespace std::chrono_literals;

using sorvik::test::FullDiskSink;

namespace {

// A signal exactly representable in 24 bits, so the take decodes to the same samples.
float quantizedSample(std::int64_t frame, int channel) {
    // Channel 0 carries 300 Hz and channel 1 350 Hz, so swapped channels show up as mismatches.
    // The divisor is fixed at 44100 whatever the input rate, and the peak of 0.6 is what the meter
    // test expects.
    const double value = 0.6 * std::sin(2 * std::numbers::pi * (300.0 + 50 * channel) * static_cast<double>(frame) / 44100.0);
    // 8388608 is 2^23, the number of steps from zero to full scale in a signed 24-bit sample. A
    // float's 24 significant bits hold each such step exactly, so rounding here makes equality the
    // right comparison after decoding.
    return static_cast<float>(std::round(value * 8388608.0) / 8388608.0);
}

// firstFrame is the position in the whole signal, so blocks made one after another join without a
// seam. Tests that bypass the device call this directly with their own offsets.
void synthesize(float* samples, std::size_t frames, int channels, std::int64_t firstFrame) {
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            samples[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] =
                quantizedSample(firstFrame + static_cast<std::int64_t>(frame), channel);
        }
    }
}

// The order of the members matters: they are initialized in declaration order, and the engine is
// built from the device. The signal is set before a test can capture anything. Tests pass another
// input format to change the rate or to have no input.
struct RecordingRig {
    std::shared_ptr<NullAudioDevice> device;
    SorvikAudioEngine engine;
    explicit RecordingRig(AudioStreamFormat input = {44100, 2})
        : device(NullAudioDevice::manual({{48000, 2}, input, 1024}, std::make_shared<ManualAudioClock>())),
          engine(device) {
        device->setInputSignal(synthesize);
    }
};

// Decodes a whole file into interleaved samples. decodeNext adds each decoded block to the same
// vector until it returns false, so the loop needs no body. The rate is stored only when the
// caller asks for it.
std::vector<float> decodeAll(const std::filesystem::path& path, double* rate = nullptr) {
    LiveAudioFileReader reader(path.string());
    if (rate) {
        *rate = reader.sampleRate();
    }
    std::vector<float> decoded;
    while (reader.decodeNext(decoded)) {
    }
    return decoded;
}

// Frames of a decoded (stereo) take that differ from the synthetic signal.
std::size_t mismatches(const std::vector<float>& decoded) {
    std::size_t wrong = 0;
    // Only complete stereo frames are compared, and an empty take gives 0, so callers check the
    // decoded length as well.
    for (std::size_t frame = 0; frame < decoded.size() / 2; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            // Samples are counted, not frames: a frame wrong in both channels adds two.
            wrong += decoded[frame * 2 + static_cast<std::size_t>(channel)] !=
                             quantizedSample(static_cast<std::int64_t>(frame), channel)
                         ? 1
                         : 0;
        }
    }
    return wrong;
}

// Hands out the listed paths in order and notes the sample rate of each request, so a test can see
// both how often and with what rate the engine asked.
class QueueDestination final : public SorvikRecordingDestination {
public:
    explicit QueueDestination(std::vector<std::filesystem::path> names) : names_(std::move(names)) {}
    std::filesystem::path nextRecordingURL(double sampleRate) override {
        rates.push_back(sampleRate);
        // at() throws std::out_of_range once the list is used up, so a request the test did not
        // plan for cannot pass unnoticed.
        return names_.at(next_++);
    }
    std::vector<double> rates;

private:
    std::vector<std::filesystem::path> names_;
    std::size_t next_ = 0;
};

} // namespace

// The nested folders do not exist beforehand, so the start has to create them. The name says 48000
// while the input runs at 44100, which shows that the rate comes from the device and not from the
// name.
TEST(LiveRecording, TenSecondTakeDecodesToTheCapturedSamplesAtTheInputFormat) {
    const auto folder = sorvik::test::makeTemporaryDirectory("take") / "Recordings" / "nested";
    RecordingRig rig;
    QueueDestination destination({folder / "Take 48000.wav"});
    rig.engine.startMicrophoneRecording(destination);
    EXPECT_TRUE(rig.engine.isRecording());
    EXPECT_EQ(destination.rates, std::vector<double>{44100});
    // A second at a time, as a device delivers it: ten seconds at once would overrun the
    // writer's ring however fast the disk is. Each second waits until it is in the file, so a
    // busy machine only slows the test down.
    const auto path = folder / "Take 48000.wav";
    for (std::uintmax_t second = 1; second <= 10; ++second) {
        rig.device->capture(44100);
        // A frame takes 6 bytes, two channels of 3 bytes each, so second 1 needs the header plus
        // 264,600 bytes.
        const std::uintmax_t expected = WAVRecordingFile::headerSize + second * 44100 * 6;
        std::error_code error;
        // The wait ends after 60000 tries of at least a millisecond. On an error this overload
        // returns the largest value, which ends the loop at once; the throwing overload in the
        // assertion below then reports the error.
        for (int attempt = 0; attempt < 60000 && std::filesystem::file_size(path, error) < expected; ++attempt) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_GE(std::filesystem::file_size(path), expected) << "second " << second << " never reached the file";
    }
    // A peak of 0.6 is about -4.44 dB. The tolerance covers that sampled sines need not hit their
    // exact crest.
    EXPECT_NEAR(rig.engine.currentMeters().inputPeakDB, 20 * std::log10(0.6), 0.01);

    const auto take = rig.engine.stopMicrophoneRecording();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->url, folder / "Take 48000.wav");
    EXPECT_DOUBLE_EQ(take->duration, 10.0);
    EXPECT_FALSE(take->writeFailure);
    EXPECT_FALSE(rig.engine.isRecording());
    // With no take running the input meter is back at its floor.
    EXPECT_EQ(rig.engine.currentMeters().inputPeakDB, -96.0);

    double rate = 0;
    const std::vector<float> decoded = decodeAll(take->url, &rate);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(decoded.size(), 441000u * 2);
    EXPECT_EQ(mismatches(decoded), 0u);
    const std::string header = sorvik::test::readFile(take->url).substr(0, 4);
    EXPECT_EQ(header, "RIFF");
}

TEST(LiveRecording, ShortTakesStopsWithoutATakeAndStartRules) {
    const auto folder = sorvik::test::makeTemporaryDirectory("rules");
    RecordingRig rig({48000, 1});
    // Stopping when nothing runs is allowed and returns nothing.
    EXPECT_FALSE(rig.engine.stopMicrophoneRecording());

    // (frames captured at 48 kHz, duration returned or none): 0.02 s exactly is too short.
    const std::pair<std::size_t, std::optional<double>> cases[] = {{960, std::nullopt}, {48000, 1.0}, {1008, 0.021}};
    int index = 0;
    for (const auto& [frames, duration] : cases) {
        const auto path = folder / ("take" + std::to_string(index++) + ".wav");
        rig.engine.startMicrophoneRecording(path);
        // A second start during a take must be refused without disturbing the first, which goes on
        // to capture its frames below. The inner handler checks the error's case and throws it
        // again so that EXPECT_THROW can still see its type.
        EXPECT_THROW(
            {
                try {
                    rig.engine.startMicrophoneRecording(folder / "other.wav");
                } catch (const SorvikAudioEngineError& error) {
                    EXPECT_EQ(error.errorCase(), SorvikAudioEngineError::Case::recordingAlreadyActive);
                    throw;
                }
            },
            SorvikAudioEngineError);
        rig.device->capture(frames);
        const auto take = rig.engine.stopMicrophoneRecording();
        EXPECT_EQ(take.has_value(), duration.has_value()) << frames;
        if (take && duration) {
            EXPECT_NEAR(take->duration, *duration, 1e-9);
        }
        // This holds for the 960-frame take too: being too short to return does not delete the
        // file.
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // The refused start must fail before it creates its file.
    EXPECT_FALSE(std::filesystem::exists(folder / "other.wav"));
}

TEST(LiveRecording, AnEarlierTakeIsNeverReplaced) {
    const auto folder = sorvik::test::makeTemporaryDirectory("keep");
    const auto earlier = folder / "take.wav";
    sorvik::test::writeFile(earlier, "earlier take");
    RecordingRig rig;
    // With a fixed path there is no other name to fall back on, so the start fails and the
    // existing file stays untouched.
    EXPECT_THROW(rig.engine.startMicrophoneRecording(earlier), std::filesystem::filesystem_error);
    EXPECT_FALSE(rig.engine.isRecording());
    EXPECT_EQ(sorvik::test::readFile(earlier), "earlier take");

    // A destination whose name is taken is asked for another.
    QueueDestination destination({earlier, folder / "take 2.wav"});
    // The first name the queue gives is the existing file, so the engine has to come back for the
    // second. A third request would throw from the queue.
    rig.engine.startMicrophoneRecording(destination);
    rig.device->capture(44100);
    const auto take = rig.engine.stopMicrophoneRecording();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->url, folder / "take 2.wav");
    EXPECT_EQ(sorvik::test::readFile(earlier), "earlier take");
}

TEST(LiveRecording, TakesGoToTheStoresRecordingsFolderUnderFreshNames) {
    const SorvikProjectStore store(sorvik::test::makeTemporaryDirectory("store"));
    RecordingRig rig;
    std::vector<std::filesystem::path> takes;
    for (int take = 0; take < 2; ++take) {
        rig.engine.startMicrophoneRecording(store);
        // 4410 frames are 0.1 s at the rig's 44.1 kHz, long enough for stop to return the take.
        rig.device->capture(4410);
        const auto result = rig.engine.stopMicrophoneRecording();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->url.parent_path(), store.recordingsDirectory());
        // The store puts the input's rate into the file name.
        EXPECT_NE(result->url.filename().string().find("44100Hz"), std::string::npos);
        takes.push_back(result->url);
    }
    // The two takes start within moments of each other, so the names must differ even when their
    // times barely do.
    EXPECT_NE(takes[0], takes[1]);
    EXPECT_TRUE(std::filesystem::exists(takes[0]));
    EXPECT_TRUE(std::filesystem::exists(takes[1]));
}

TEST(LiveRecording, MissingInputAndInputStartFailure) {
    const auto folder = sorvik::test::makeTemporaryDirectory("noinput");
    // A format with rate 0 and no channels stands for a machine without an input.
    RecordingRig silent({0, 0});
    try {
        silent.engine.startMicrophoneRecording(folder / "a.wav");
        // Reached only when the start did not throw. FAIL returns from the test, so the later
        // checks do not run on a wrong state.
        FAIL();
    } catch (const SorvikAudioEngineError& error) {
        EXPECT_EQ(error.errorCase(), SorvikAudioEngineError::Case::noInputDeviceAvailable);
    }
    EXPECT_FALSE(silent.engine.isRecording());

    RecordingRig failing;
    // Only the next input start fails, which lets the same engine try again below.
    failing.device->failNextInputStart("Input busy");
    try {
        failing.engine.startMicrophoneRecording(folder / "b.wav");
        FAIL();
    } catch (const SorvikAudioEngineError& error) {
        EXPECT_EQ(error.description(), "Audio engine failed to start: Input busy");
    }
    EXPECT_FALSE(failing.engine.isRecording());
    // The failed start must leave no half-open take for stop to find.
    EXPECT_FALSE(failing.engine.stopMicrophoneRecording());
    // The engine has to recover fully: a failure that left its recording state set would make this
    // start throw recordingAlreadyActive.
    failing.engine.startMicrophoneRecording(folder / "c.wav");
    EXPECT_TRUE(failing.engine.isRecording());
}

TEST(LiveRecording, AFullDiskIsReportedAtStopAndWhatWasWrittenStaysPlayable) {
    const auto folder = sorvik::test::makeTemporaryDirectory("full");
    RecordingRig rig;
    // Room for the header and about three seconds of stereo 24-bit audio.
    const std::uint64_t budget = WAVRecordingFile::headerSize + 3 * 44100 * 6;
    // The factory is set before the start, because that is when the take's file is made. The
    // budget is captured by value, so the factory does not depend on this scope.
    rig.engine.setRecordingSinkFactory([budget](const std::filesystem::path& path) {
        return std::make_unique<FullDiskSink>(RecordingByteSink::createFile(path), budget);
    });
    rig.engine.startMicrophoneRecording(folder / "take.wav");
    // Six seconds are captured, twice what the budget holds, so the failure comes in the middle of
    // the take.
    for (int second = 0; second < 6; ++second) {
        rig.device->capture(44100);
        std::this_thread::sleep_for(20ms);
    }
    // Seen while the take runs, so the studio can end it at once.
    for (int attempt = 0; attempt < 10000 && !rig.engine.hasTakeFailed(); ++attempt) std::this_thread::sleep_for(1ms);
    // The failure arises on the writer's thread, so the loop above waits for it for at least ten
    // seconds before giving up.
    EXPECT_TRUE(rig.engine.hasTakeFailed());
    const auto take = rig.engine.stopMicrophoneRecording();
    ASSERT_TRUE(take);
    ASSERT_TRUE(take->writeFailure);
    // The text is compared with what the standard library gives for ENOSPC, so the check does not
    // depend on the wording of one system.
    EXPECT_EQ(*take->writeFailure, std::system_error(ENOSPC, std::generic_category()).what());
    EXPECT_EQ(take->writeFailureCode, std::errc::no_space_on_device);
    // The flag belongs to the running take. After stop the failure is found only in the returned
    // result.
    EXPECT_FALSE(rig.engine.hasTakeFailed()) << "no take runs";
    // The duration counts what reached the file, not the six seconds captured. It cannot pass the
    // 3.0 s budget, and the lower bound leaves room for the block that did not fit.
    EXPECT_GT(take->duration, 2.5);
    EXPECT_LE(take->duration, 3.0);
    const std::vector<float> decoded = decodeAll(take->url);
    // The header must agree with the reported duration to the frame, or a player would read past
    // the good audio or stop short of it.
    EXPECT_EQ(static_cast<double>(decoded.size() / 2), take->duration * 44100);
    EXPECT_EQ(mismatches(decoded), 0u);
}

// Whatever step fails, neither the take nor its sidecar may stay behind when no audio was written.
// A file with only a header would otherwise look like a recording.
TEST(LiveRecording, ATakeThatHoldsNoAudioLeavesNoFileBehind) {
    const auto folder = sorvik::test::makeTemporaryDirectory("empty");
    const SorvikTakeSidecar placement{ZarnUUID::random(), 12.5, 0};
    struct Case {
        const char* name;
        std::optional<std::uint64_t> budget; // a disk that fills up after so many bytes
        bool inputFails;
        bool starts;
    };
    // With a budget of 0 even the header cannot be written, so the start itself throws. With room
    // for just the header the start succeeds and the first audio write fails later, on the
    // writer's thread.
    const Case cases[] = {
        {"no room for the header", 0, false, false},
        {"room for the header only", WAVRecordingFile::headerSize, false, true},
        {"the input does not start", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig rig;
        // Without a budget the engine keeps its usual sink, so in that case the input alone fails.
        if (c.budget) {
            rig.engine.setRecordingSinkFactory([budget = *c.budget](const std::filesystem::path& path) {
                return std::make_unique<FullDiskSink>(RecordingByteSink::createFile(path), budget);
            });
        }
        if (c.inputFails) rig.device->failNextInputStart("Input busy");
        const auto take = folder / (std::string(c.name) + ".wav");
        QueueDestination destination({take});
        if (!c.starts) {
            // The kind of exception differs between a full disk and a refused input, so any type
            // is accepted.
            EXPECT_ANY_THROW(rig.engine.startMicrophoneRecording(destination, placement));
        } else {
            rig.engine.startMicrophoneRecording(destination, placement);
            rig.device->capture(44100);
            std::this_thread::sleep_for(20ms);
            const auto result = rig.engine.stopMicrophoneRecording();
            // A duration of 0 would normally count as too short and return nothing. Here a result
            // comes back all the same, because it is what carries the failure to the caller.
            ASSERT_TRUE(result) << "the failure is still told";
            EXPECT_TRUE(result->writeFailure);
            EXPECT_EQ(result->duration, 0);
        }
        EXPECT_FALSE(std::filesystem::exists(take));
        EXPECT_FALSE(std::filesystem::exists(SorvikTakeSidecar::url(take)));
    }
    // This covers all three cases at once and would also catch a stray temporary file.
    EXPECT_TRUE(sorvik::test::folderEntries(folder).empty());
}

// The sidecar records the track and the place on the timeline for a take that has not been taken
// over yet. One that stays behind lets a later start find the take and its place.
TEST(LiveRecording, ASidecarBesideTheTakeSaysWhereItBelongsUntilTheTakeIsKept) {
    const auto folder = sorvik::test::makeTemporaryDirectory("sidecar");
    RecordingRig rig;
    const SorvikTakeSidecar placement{ZarnUUID::random(), 12.5, 0};
    // (frames captured at 44.1 kHz, whether the sidecar stays for the caller)
    const std::pair<std::size_t, bool> cases[] = {{44100, true}, {441, false}};
    for (const auto& [frames, stays] : cases) {
        const auto take = folder / ("take" + std::to_string(frames) + ".wav");
        QueueDestination destination({take});
        rig.engine.startMicrophoneRecording(destination, placement);
        // The sidecar's name comes from the take's by putting .take.json in place of .wav.
        EXPECT_EQ(SorvikTakeSidecar::url(take), folder / ("take" + std::to_string(frames) + ".take.json"));
        // The writer's thread writes it, before the take's first frame reaches the disk.
        auto written = SorvikTakeSidecar::read(take);
        // Nothing has been captured yet, so the sidecar must appear without waiting for audio.
        for (int attempt = 0; !written && attempt < 2000; ++attempt) {
            std::this_thread::sleep_for(1ms);
            written = SorvikTakeSidecar::read(take);
        }
        ASSERT_TRUE(written);
        EXPECT_EQ(written->trackID, placement.trackID);
        EXPECT_EQ(written->timelineStart, 12.5);
        // The placement was handed over with a rate of 0, so the engine fills in the real one.
        EXPECT_EQ(written->sampleRate, 44100) << "the input's rate";
        rig.device->capture(frames);
        EXPECT_EQ(rig.engine.stopMicrophoneRecording().has_value(), stays);
        // For the short take stop removes the sidecar, since no caller will place it. For the
        // returned take it stays, and removing it is left to the caller.
        EXPECT_EQ(SorvikTakeSidecar::read(take).has_value(), stays);
        EXPECT_TRUE(std::filesystem::exists(take)) << "a take too short to keep stays on disk";
    }
    // leftOver finds takes by their sidecars, so take441.wav is not listed although the file is
    // still there.
    const auto leftOver = SorvikTakeSidecar::leftOver(folder);
    ASSERT_EQ(leftOver.size(), 1u);
    EXPECT_EQ(leftOver[0].take, folder / "take44100.wav");
    // A sidecar whose take is gone goes too; one that cannot be read is left alone.
    std::filesystem::remove(folder / "take44100.wav");
    sorvik::test::writeFile(folder / "damaged.wav", "");
    // The text is valid JSON, but the start is a string where a number belongs, so the sidecar
    // cannot be read as a placement.
    sorvik::test::writeFile(folder / "damaged.take.json", "{\"timelineStart\" : \"soon\"}");
    // The call itself does the cleaning: it deletes the sidecar whose take was removed. The two
    // checks below therefore have to follow it.
    EXPECT_TRUE(SorvikTakeSidecar::leftOver(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "take44100.take.json"));
    EXPECT_TRUE(std::filesystem::exists(folder / "damaged.take.json"));
}

// RIFF stores its sizes in 32 bits, so longer files need RF64 with 64-bit sizes. Passing a low
// threshold tests the change without writing gigabytes.
TEST(LiveRecording, TakesPastTheRiffLimitBecomeRF64) {
    const auto folder = sorvik::test::makeTemporaryDirectory("rf64");
    std::vector<float> samples(44100 * 2);
    synthesize(samples.data(), 44100, 2, 0);
    // One second of audio is 44100 * 6 = 264,600 bytes, which lies between the two thresholds.
    const std::pair<std::uint64_t, bool> cases[] = {{1'000'000, false}, {100'000, true}};
    for (const auto& [threshold, becomesRF64] : cases) {
        const auto path = folder / (std::to_string(threshold) + ".wav");
        WAVRecordingFile file(RecordingByteSink::createFile(path), 44100, 2, threshold);
        // Ten blocks of 26,460 bytes let the lower threshold be crossed while the file grows: the
        // fourth block brings the audio to 105,840 bytes.
        for (std::size_t offset = 0; offset < 44100; offset += 4410) {
            file.appendFrames(samples.data() + offset * 2, 4410);
        }
        // The header is brought up to date before the file is read back, as its sizes do not
        // follow every append.
        file.updateHeader();
        EXPECT_EQ(file.isRF64(), becomesRF64);
        EXPECT_EQ(sorvik::test::readFile(path).substr(0, 4), becomesRF64 ? "RF64" : "RIFF");
        const std::vector<float> decoded = decodeAll(path);
        EXPECT_EQ(decoded.size(), samples.size());
        // The audio must read back the same in both forms, so the change to RF64 may not shift or
        // overwrite samples.
        EXPECT_EQ(mismatches(decoded), 0u);
    }
}

// Run as a child process by the test below: records and is killed mid-take.
TEST(LiveRecordingCrashChild, RecordsUntilKilled) {
    // The variable carries the take's path from the parent. In a normal run of the whole suite it
    // is not set and the test skips, because it would otherwise kill the test program.
    const char* target = std::getenv("SORVIK_CRASH_TAKE");
    if (!target) {
        GTEST_SKIP() << "only runs as the child of KilledTakeLeavesAReadableFile";
    }
    RecordingRig rig;
    rig.engine.startMicrophoneRecording(std::filesystem::path(target));
    // 70 steps of 4410 frames make seven seconds of audio. The short sleeps let the writer's
    // thread empty its ring between the steps.
    for (int step = 0; step < 70; ++step) {
        rig.device->capture(4410);
        std::this_thread::sleep_for(2ms);
    }
    // Gives the writer time to put the last captured frames into the file, which the repair in the
    // parent test counts on.
    std::this_thread::sleep_for(300ms);
    // SIGKILL cannot be caught, so no destructor and no stop runs, and the header stays as last
    // written.
    std::raise(SIGKILL);
}

// The kill has to hit a real process, so this test starts its own program again with just the
// child test selected, waits for its death and then reads what it left.
TEST(LiveRecording, KilledTakeLeavesAReadableFileWithAllButTheLastSeconds) {
    const auto path = sorvik::test::makeTemporaryDirectory("crash") / "take.wav";
    const std::string variable = "SORVIK_CRASH_TAKE=" + path.string();
    // /proc/self/exe names the running test program whatever its path or the working directory.
    std::vector<std::string> arguments{"/proc/self/exe", "--gtest_filter=LiveRecordingCrashChild.RecordsUntilKilled"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // posix_spawn wants writable char pointers. They point into the strings of arguments,
        // which must not change or go away before the spawn.
        argv.push_back(argument.data());
    }
    // Both lists end with a null pointer, which is how posix_spawn finds their length.
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.push_back(*entry);
    }
    // Only the pointer is stored, so variable has to live until the spawn. The cast is needed for
    // the parameter's type; the text is not modified.
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's own test report goes to /dev/null so that it does not mix with this run's
    // output. Its error output is left connected.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that skipped its test or ended normally fails here, so the checks below run only on
    // a take that was really cut off.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Another signal would mean that the child crashed on its own before reaching the kill.
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // Seven seconds were captured; the header was last rewritten at six.
    const std::vector<float> decoded = decodeAll(path);
    // The header decides how much is decoded, and it is rewritten only now and then. Between
    // 264,600 and 308,700 frames may show, depending on the last update.
    EXPECT_GE(decoded.size() / 2, 6u * 44100);
    EXPECT_LE(decoded.size() / 2, 7u * 44100);
    EXPECT_EQ(mismatches(decoded), 0u);

    // Its header rewritten from what the file holds, the take reads to its last captured frame.
    EXPECT_EQ(WAVRecordingFile::repairHeader(path), 7 * 44100);
    // Decoding again proves that the repair changed the header and left the audio alone: all seven
    // seconds now match.
    const std::vector<float> repaired = decodeAll(path);
    EXPECT_EQ(repaired.size() / 2, 7u * 44100);
    EXPECT_EQ(mismatches(repaired), 0u);
}

// repairHeader works out the frame count from the file's size, cuts off a broken last frame and
// writes the sizes. It returns the number of whole frames, or nothing for a file it does not
// recognize.
TEST(LiveRecording, AHeaderIsRepairedFromTheWholeFramesTheTakeHolds) {
    const auto folder = sorvik::test::makeTemporaryDirectory("repair");
    std::vector<float> samples(44100 * 2);
    synthesize(samples.data(), 44100, 2, 0);
    // What the writer leaves when killed before its first header update: sizes 0, data after.
    const auto cutOff = [&](const std::string& name, std::size_t frames, bool updated, const std::string& tail) {
        const auto path = folder / name;
        {
            // The inner block closes the writer's file before the tail is added through a second
            // sink.
            WAVRecordingFile file(RecordingByteSink::createFile(path), 44100, 2);
            file.appendFrames(samples.data(), frames);
            if (updated) file.updateHeader();
        }
        // The tail goes after the last byte, like a write that the kill cut in the middle of a
        // frame.
        if (!tail.empty()) RecordingByteSink::openExisting(path)->writeAt(std::filesystem::file_size(path), tail.data(), tail.size());
        return path;
    };
    // 13230 frames are 0.3 s. A frame takes 6 bytes, so tails of 4 and 5 bytes are both less than
    // one frame and must not be counted.
    const struct {
        std::string name;
        std::filesystem::path path;
        std::optional<std::int64_t> frames;
    } cases[] = {
        {"killed at 0.3 s", cutOff("killed.wav", 13230, false, ""), 13230},
        {"killed in the middle of a frame", cutOff("partial.wav", 13230, false, std::string(4, '\x11')), 13230},
        {"header up to date", cutOff("whole.wav", 13230, true, ""), 13230},
        {"header only", cutOff("empty.wav", 0, false, ""), 0},
        {"no whole frame", cutOff("no-frame.wav", 0, false, std::string(5, '\x11')), 0},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(WAVRecordingFile::repairHeader(example.path), example.frames) << example.name;
        // The size shows that the tail is really gone: 79,384 bytes of audio become 79,380. Each
        // case holds a frame count, so reading it here is valid.
        EXPECT_EQ(std::filesystem::file_size(example.path), WAVRecordingFile::headerSize + 6 * *example.frames)
            << example.name;
        // A take without frames has no samples to compare; its count and size were checked above.
        if (*example.frames == 0) continue;
        const std::vector<float> decoded = decodeAll(example.path);
        EXPECT_EQ(decoded.size() / 2, 13230u) << example.name;
        EXPECT_EQ(mismatches(decoded), 0u) << example.name;
    }
    // Another writer's file is left as it is.
    const auto other = folder / "other.wav";
    // This helper writes 32-bit float samples, so the file is a proper WAV that does not have the
    // layout of a take.
    sorvik::test::writeFloatWAV(other, samples, 2, 44100);
    const std::string before = sorvik::test::readFile(other);
    EXPECT_EQ(WAVRecordingFile::repairHeader(other), std::nullopt);
    // The whole content is compared, so even a header rewritten with a different but valid size
    // would be noticed.
    EXPECT_EQ(sorvik::test::readFile(other), before);
    // Only a regular file is opened: a FIFO named like a take would have held the start up.
    ASSERT_EQ(::mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.wav");
    // A FIFO opened for reading waits for a writer, so the kind of file has to be settled without
    // such a wait. Both kinds are refused with an exception, unlike the foreign WAV, which gives
    // an empty result.
    for (const char* name : {"pipe.wav", "folder.wav"})
        EXPECT_THROW(WAVRecordingFile::repairHeader(folder / name), ZarnFileError) << name;
}

// Three threads meet here: one captures, the writer's thread fills the file, and this one asks and
// moves the take as the studio does. A thread sanitizer can then see accesses that lack
// synchronization.
TEST(LiveRecordingThreadSanitizerStress, CaptureThreadWriterThreadAndMetersRunTogether) {
    const auto folder = sorvik::test::makeTemporaryDirectory("stress-take");
    RecordingRig rig;
    QueueDestination destination({folder / "take.wav"});
    rig.engine.startMicrophoneRecording(destination, SorvikTakeSidecar{});
    std::atomic<bool> done{false};
    std::jthread capture([&] {
        // 600 steps of 4410 frames are 60 s of audio, captured in about two seconds.
        for (int step = 0; step < 600; ++step) {
            rig.device->capture(4410);
            std::this_thread::sleep_for(3ms); // 33 times real time: the writer keeps up

        }
        // Set after the last capture, so the polling below spans the whole take.
        done = true;
    });
    double loudest = -96;
    // What the studio's tick asks while the take runs: its meter, its failures, a new place.
    bool failed = false;
    // poll counts rounds, not time. It only spaces out the placements: rounds 0, 500 and 1000 move
    // the take to 0, 1 and 2 s.
    for (int poll = 0; !done; ++poll) {
        loudest = std::max(loudest, rig.engine.currentMeters().inputPeakDB);
        // A failure seen once is kept, even if a later placement succeeds and clears it.
        failed = failed || rig.engine.hasTakeFailed() || rig.engine.takePlacementFailure();
        if (poll % 500 == 0) rig.engine.placeRunningTake(poll / 500.0);
        std::this_thread::sleep_for(100us);
    }
    // The capture thread has ended before stop is called, so no frame can arrive while the take is
    // being closed.
    capture.join();
    const auto take = rig.engine.stopMicrophoneRecording();
    ASSERT_TRUE(take);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(take->writeFailure);
    EXPECT_FALSE(take->placementFailure);
    // Exactly 60 s means that the writer's ring dropped nothing under this load.
    EXPECT_DOUBLE_EQ(take->duration, 60.0);
    // The signal peaks at about -4.4 dB, so a reading above -6 shows that the meter followed the
    // input during the take.
    EXPECT_GT(loudest, -6.0);
}

// Uses the writer without the engine, so that frames can come in before a file exists and the sink
// can look at the sidecar at the moment the first frame is written.
TEST(LiveRecording, ATakeKeepsEveryFrameFromTheFirstAndItsSidecarReachesTheDiskFirst) {
    const auto path = sorvik::test::makeTemporaryDirectory("first-frame") / "take.wav";
    // What the sidecar beside the take said when the take's first frame was written.
    std::optional<std::optional<SorvikTakeSidecar>> besideFirstFrame;
    // A sink that passes everything on to a real file but first notes the state of the sidecar.
    // The result has two layers: an empty outer value means no frame was written, an empty inner
    // one means the frame came before the sidecar.
    class WatchingSink final : public RecordingByteSink {
    public:
        WatchingSink(const std::filesystem::path& take, std::optional<std::optional<SorvikTakeSidecar>>& seen)
            : file_(RecordingByteSink::createFile(take)), take_(take), seen_(seen) {}
        void writeAt(std::uint64_t offset, const void* bytes, std::size_t size) override {
            // Writes below headerSize are header writes and do not count. The check for an earlier
            // value keeps only the first frame's view, and the read must come before the write it
            // guards.
            if (offset >= WAVRecordingFile::headerSize && !seen_) seen_.emplace(SorvikTakeSidecar::read(take_));
            file_->writeAt(offset, bytes, size);
        }
        void flushToDisk() override { file_->flushToDisk(); }

    private:
        std::unique_ptr<RecordingByteSink> file_;
        std::filesystem::path take_;
        std::optional<std::optional<SorvikTakeSidecar>>& seen_;
    };
    LiveRecordingWriter writer(44100, 2);
    EXPECT_FALSE(writer.hasCaptured());
    EXPECT_FALSE(writer.firstFrameTime());
    // Buffers of 10 ms, timed by the input from 30 ms on; the first three come before the file is made.
    std::vector<float> buffer(441 * 2);
    // Buffer 0 starts at 30,000,000 ns and each further one 10 ms later, which matches 441 frames
    // at 44.1 kHz. The signal position moves along with it, so a lost buffer would show in the
    // samples.
    const auto capture = [&](int index) {
        synthesize(buffer.data(), 441, 2, index * 441);
        writer.append(buffer.data(), 441, 30'000'000 + static_cast<std::uint64_t>(index) * 10'000'000);
    };
    // No file is there yet, so the writer must hold these 1323 frames until writeTo gives it one.
    for (int index = 0; index < 3; ++index) capture(index);
    SorvikTakeSidecar placement;
    placement.timelineStart = 4.5;
    placement.sampleRate = 44100;
    // Given before writeTo, so that the writer's thread already has a placement when it gets its
    // first file.
    writer.placeBeside(path, placement);
    writer.writeTo(std::make_unique<WAVRecordingFile>(std::make_unique<WatchingSink>(path, besideFirstFrame), 44100, 2));
    for (int index = 3; index < 10; ++index) capture(index);
    EXPECT_TRUE(writer.hasCaptured());
    // The time belongs to the first buffer taken in, not to the moment the file was attached.
    EXPECT_EQ(writer.firstFrameTime(), std::optional<std::uint64_t>(30'000'000));
    // A newer placement waiting replaces the one before.
    placement.timelineStart = 6.25;
    writer.placeBeside(path, placement);
    // finish completes the waiting work, so the file, the sidecar and what the sink saw are read
    // only after it.
    const LiveRecordingWriter::Result result = writer.finish();

    const std::vector<float> decoded = decodeAll(path);
    // Ten buffers of 441 frames: with the three early ones lost it would be 3087.
    ASSERT_EQ(decoded.size() / 2, 4410u);
    EXPECT_NEAR(result.duration, 0.1, 1e-9);
    EXPECT_EQ(decoded[0], quantizedSample(0, 0));
    // The last sample is channel 1 of frame 4409, so both ends of the take are checked.
    EXPECT_EQ(decoded[decoded.size() - 1], quantizedSample(4409, 1));
    // Whichever placement came first to the disk, the newest one must be there at the end.
    EXPECT_EQ(SorvikTakeSidecar::read(path), placement);
    EXPECT_FALSE(result.placementFailure);
    ASSERT_TRUE(besideFirstFrame) << "no frame was written";
    ASSERT_TRUE(*besideFirstFrame) << "the first frame reached the disk before the sidecar";
    // The newer placement may have replaced the first while the writer's thread was starting.
    EXPECT_TRUE((*besideFirstFrame)->timelineStart == 4.5 || (*besideFirstFrame)->timelineStart == 6.25);
}

// The sidecar's failure and the take's failure are reported separately: a refused sidecar must not
// stop or damage the audio.
TEST(LiveRecording, ASidecarThatCannotBeWrittenIsReportedWithAnUnharmedTake) {
    const auto folder = sorvik::test::makeTemporaryDirectory("sidecar-refused");
    // Whether a later placement reaches the disk before the take ends.
    for (const bool laterSucceeds : {false, true}) {
        SCOPED_TRACE(laterSucceeds);
        const auto path = folder / (laterSucceeds ? "later.wav" : "take.wav");
        LiveRecordingWriter writer(44100, 2);
        // A folder where the sidecar goes: the atomic write refuses to replace it.
        std::filesystem::create_directory(SorvikTakeSidecar::url(path));
        // placeBeside only hands the placement over. The attempt is made on the writer's thread,
        // so its failure cannot be known here.
        writer.placeBeside(path, SorvikTakeSidecar{});
        EXPECT_FALSE(writer.placementFailure()) << "not before it was tried";
        writer.writeTo(std::make_unique<WAVRecordingFile>(RecordingByteSink::createFile(path), 44100, 2));
        std::vector<float> buffer(441 * 2);
        synthesize(buffer.data(), 441, 2, 0);
        writer.append(buffer.data(), 441, 1);
        // Seen while the take runs, so the studio can say so.
        for (int attempt = 0; attempt < 10000 && !writer.placementFailure(); ++attempt) std::this_thread::sleep_for(1ms);
        // The failure has to show before finish, while there is still time to place the take
        // again.
        EXPECT_TRUE(writer.placementFailure());
        EXPECT_FALSE(writer.hasFailed()) << "the take itself is unharmed";
        SorvikTakeSidecar later;
        later.timelineStart = 2;
        if (laterSucceeds) {
            // With the folder out of the way the next attempt can succeed.
            std::filesystem::remove(SorvikTakeSidecar::url(path));
            writer.placeBeside(path, later);
            // Waits for the new sidecar, so the take ends after the successful write and not in a
            // race with it.
            for (int attempt = 0; attempt < 10000 && !SorvikTakeSidecar::read(path); ++attempt)
                std::this_thread::sleep_for(1ms);
        }
        const LiveRecordingWriter::Result result = writer.finish();
        // A success after a failure clears it. With no later placement the first failure is still
        // in the result.
        EXPECT_EQ(result.placementFailure.has_value(), !laterSucceeds) << "the newest write counts";
        if (laterSucceeds) EXPECT_EQ(SorvikTakeSidecar::read(path), later);
        EXPECT_FALSE(result.failure);
        // 441 stereo frames are 882 samples, so the audio is complete in both cases.
        EXPECT_EQ(decodeAll(path).size(), 882u);
    }
}

// A first buffer that arrives late (two buffers handed over together on a loaded machine) is
// timed by the tighter bound that the next one gives; a bound that is later, or differs only by
// rounding, moves nothing.
TEST(LiveRecording, ALateFirstBufferIsTimedByTheTighterBoundOfTheNext) {
    // At 48 kHz a buffer of 480 frames lasts 10 ms, so each further buffer's time minus the frames
    // before it gives another estimate of when the take began.
    LiveRecordingWriter writer(48000, 1);
    std::vector<float> buffer(480, 0.0f); // 10 ms
    writer.append(buffer.data(), 480, 53'000'000); // really captured at 30 ms
    EXPECT_EQ(writer.firstFrameTime(), std::optional<std::uint64_t>(53'000'000));
    // One buffer lies before this one, so 40 ms - 10 ms puts the start at 30 ms. That is earlier
    // than 53 ms and replaces it.
    writer.append(buffer.data(), 480, 40'000'000);
    EXPECT_EQ(writer.firstFrameTime(), std::optional<std::uint64_t>(30'000'000));
    // Two buffers lie before this one: 70 ms - 20 ms gives 50 ms, later than 30 ms, so it is
    // ignored.
    writer.append(buffer.data(), 480, 70'000'000);
    // Three buffers lie before this one: 59,999,600 ns - 30 ms gives 29,999,600 ns. That is only
    // 400 ns earlier, which counts as rounding and leaves the start alone.
    writer.append(buffer.data(), 480, 59'999'600);
    EXPECT_EQ(writer.firstFrameTime(), std::optional<std::uint64_t>(30'000'000));
}
