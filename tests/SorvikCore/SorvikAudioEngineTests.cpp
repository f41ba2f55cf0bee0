/*
 * Plays small projects through the live audio engine on a null device whose time a manual clock
 * supplies, so most checks can name the exact frame and position. Test signals are written as
 * float WAV files and kept in memory; helpers turn them into clips, tracks and projects, a rig
 * renders the output, and each frame is compared with the source sample due there, counted from
 * the start lead. Decoders run on real threads, so tests wait for buffered audio or poll with a
 * limit. Tests that replace the shared main executor put the previous one back at the end.
 */
#include "LiveAudioTestFiles.hpp"
#include "Support/AudioTestSignals.hpp"
#include "Support/StuckDeviceOpener.hpp"
#include "Support/TestSupport.hpp"

#include "Platform/Audio/NullAudioDevice.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "SorvikCore/Engine/Host/AUv3PluginScanner.hpp"
#include "SorvikCore/Engine/Live/LiveAudioFileReader.hpp"
#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"
#include "SorvikCore/Engine/Live/LivePeakLimiter.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Shared by the device, most generated files and the projects, so samples normally reach the
// output without resampling and can be compared directly.
constexpr int rate = 48000;
constexpr std::size_t leadFrames = 1680; // the 35 ms start lead at 48 kHz

// A clip with no fades, rate 1 and no pitch shift, so its output is the source sample times the
// gain. The source's total length is left unset.
AudioClip clipOf(const std::string& path, double sourceStart, double duration, double timelineStart, double gainDB = 0) {
    return AudioClip(ZarnUUID::random(), "clip", path, sourceStart, duration, std::nullopt, timelineStart, gainDB, 0, 0,
                     1, 0);
}

// The defaults are neutral: full volume, centred, neither muted nor soloed.
AudioTrack trackOf(std::vector<AudioClip> clips, double volume = 1, double pan = 0, bool muted = false,
                   bool solo = false) {
    return AudioTrack(ZarnUUID::random(), "track", volume, pan, muted, solo, false, SorvikTrackColor::coral,
                      std::move(clips));
}

// Mastering is bypassed unless a test asks for it, which keeps the output comparable with the raw
// samples.
SorvikProject projectOf(std::vector<AudioTrack> tracks, MasteringChainSettings mastering = MasteringChainSettings::bypass()) {
    const auto now = std::chrono::system_clock::now();
    return SorvikProject(ZarnUUID::random(), "project", rate, std::move(tracks), {}, std::move(mastering),
                         SilenceDetectionConfig(-45, 0.6, 0.12, 0.25), now, now);
}

// An engine on a manually driven device. Time on its clock passes as blocks are rendered or when a
// test advances it, so positions do not depend on the speed of the machine.
struct Rig {
    // `latency`: each block is heard that long after it is rendered, as through a sound server.
    explicit Rig(double latency = 0) : device(NullAudioDevice::manual(optionsWith(latency), clock)), engine(device) {}
    // Static because the constructor needs it for its initialiser list, before the object is
    // complete.
    static NullAudioDevice::Options optionsWith(double latency) {
        NullAudioDevice::Options options{{rate, 2}, {rate, 1}, 256};
        options.outputLatencySeconds = latency;
        return options;
    }

    // Has to stay the first member: the device is built from the clock and the engine from the
    // device, and members are initialised in declaration order. Destruction runs the other way, so
    // the engine goes first.
    std::shared_ptr<ManualAudioClock> clock = std::make_shared<ManualAudioClock>();
    std::shared_ptr<NullAudioDevice> device;
    SorvikAudioEngine engine;

    // Renders in steps the decoders can stay ahead of; interleaved stereo.
    std::vector<float> render(std::size_t frames) {
        std::vector<float> output;
        while (frames > 0) {
            // At most 4800 frames, 0.1 s, between two waits. One large render could outrun the
            // decoders and put gaps in the output that say nothing about the engine's timing.
            const std::size_t step = std::min<std::size_t>(frames, 4800);
            // Waits in real time, up to 5 s, while the manual clock stands still; the wait
            // therefore does not move the playhead.
            EXPECT_TRUE(engine.waitForBufferedAudio(5s));
            // Appends to the output, so the index of a frame counts from the first frame of this
            // call.
            device->render(step, &output);
            frames -= step;
        }
        return output;
    }
};

// A test file together with the samples written to it, which serve as the reference for what
// should be heard.
struct Source {
    std::string path;
    std::vector<float> samples; // interleaved
    int channels;
    // Gives the sample an output channel should carry. The modulo feeds a mono file to both sides,
    // and a frame past the end reads as silence, so expected values can be looked up beyond the
    // file's length.
    float at(std::size_t frame, int channel) const {
        const std::size_t index = frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel % channels);
        return index < samples.size() ? samples[index] : 0.0f;
    }
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// Writes the signal as floats, so no quantisation separates the file from the samples in memory
// and tests may compare for equality.
Source makeSource(const std::filesystem::path& folder, const std::string& name, double seconds, int channels, int seed) {
    Source source{(folder / name).string(), sorvik::test::testSignal(static_cast<std::size_t>(seconds * rate), channels, seed),
                  channels};
    sorvik::test::writeFloatWAV(source.path, source.samples, channels, rate);
    return source;
}

// The start is an index into the interleaved samples, so callers multiply frame numbers by two.
// Gives 0 for an empty range.
double peakOf(const std::vector<float>& samples, std::size_t from = 0) {
    double peak = 0;
    for (std::size_t index = from; index < samples.size(); ++index) {
        peak = std::max(peak, static_cast<double>(std::fabs(samples[index])));
    }
    return peak;
}

} // namespace

// Recomputes the mix here from clip and track settings, independently of the engine's own mixdown,
// and compares it frame by frame.
TEST(SorvikAudioEngine, RendersAScheduledProjectLikeAnOfflineMixOfItsClips) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-mix");
    const Source stereo = makeSource(folder, "stereo.wav", 3.0, 2, 1);
    const Source mono = makeSource(folder, "mono.wav", 2.0, 1, 2);

    struct PlacedClip {
        const Source* source;
        double sourceStart, duration, timelineStart, gainDB;
    };
    struct PlacedTrack {
        std::vector<PlacedClip> clips;
        double volume, pan;
        bool muted;
    };
    // Two clips of one track with different gains, a mono source, a pan each way and a muted track.
    const std::vector<PlacedTrack> layout{
        {{{&stereo, 0.25, 1.0, 0.0, -6.0}, {&stereo, 1.0, 0.5, 1.5, 3.0}}, 0.8, -0.5, false},
        {{{&mono, 0.0, 1.5, 0.7, 0.0}}, 1.2, 0.25, false},
        {{{&stereo, 0.0, 2.0, 0.0, 0.0}}, 1.0, 0.0, true},
    };
    std::vector<AudioTrack> tracks;
    for (const PlacedTrack& placed : layout) {
        std::vector<AudioClip> clips;
        for (const PlacedClip& clip : placed.clips) {
            clips.push_back(clipOf(clip.source->path, clip.sourceStart, clip.duration, clip.timelineStart, clip.gainDB));
        }
        tracks.push_back(trackOf(clips, placed.volume, placed.pan, placed.muted));
    }
    // Starts 0.4 s into the first clip, so the engine has to enter a clip midway and not just at
    // its beginning.
    const double from = 0.4;
    // Mastering off, and the equaliser on with flat bands: both leave the mix untouched.
    MasteringChainSettings flat = MasteringChainSettings::bypass();
    flat.eqEnabled = true;
    flat.eqBands = SorvikEQBand::flatBands();
    for (const MasteringChainSettings& mastering : {MasteringChainSettings::bypass(), flat}) {
        Rig rig;
        rig.engine.play(projectOf(tracks, mastering), from);
        ASSERT_TRUE(rig.engine.isPlaying());
        // The last audible clip ends at 0.7 + 1.5 = 2.2 s. The extra 2400 frames, 50 ms, have to
        // be silent.
        const std::size_t playedFrames = static_cast<std::size_t>((2.2 - from) * rate);
        const std::vector<float> output = rig.render(leadFrames + playedFrames + 2400);

        // The offline mix on the timeline: every clip's source frames at its place, with its own gain.
        double worst = 0;
        // Covers the lead as well: the expected mix stays zero until frame 1680, so sound that
        // comes early counts as an error.
        for (std::size_t frame = 0; frame < output.size() / 2; ++frame) {
            double mix[2] = {0, 0};
            if (frame >= leadFrames) {
                // Output frame 1680 corresponds to timeline frame 0.4 × 48000 = 19200, and both
                // advance together from there.
                const auto timelineFrame = static_cast<std::int64_t>(from * rate) + static_cast<std::int64_t>(frame - leadFrames);
                for (const PlacedTrack& track : layout) {
                    if (track.muted) {
                        continue;
                    }
                    // Pan acts as a balance that lowers the far side and never raises the near
                    // one. Volume 0.8 at pan -0.5 gives 0.8 left and 0.4 right; volume 1.2 at pan
                    // 0.25 gives 0.9 left and 1.2 right.
                    const float sideGain[2] = {static_cast<float>(track.volume * (track.pan > 0 ? 1 - track.pan : 1)),
                                               static_cast<float>(track.volume * (track.pan < 0 ? 1 + track.pan : 1))};
                    for (const PlacedClip& clip : track.clips) {
                        const auto clipStart = static_cast<std::int64_t>(std::llround(clip.timelineStart * rate));
                        const auto clipEnd = clipStart + std::llround(clip.duration * rate);
                        // The end is exclusive, so a clip's last frame is the one before it.
                        if (timelineFrame < clipStart || timelineFrame >= clipEnd) {
                            continue;
                        }
                        const auto sourceFrame =
                            static_cast<std::size_t>(std::llround(clip.sourceStart * rate) + (timelineFrame - clipStart));
                        // Decibels to a linear factor: -6 dB is about 0.501 and 3 dB about 1.413.
                        const auto clipGain = static_cast<float>(std::pow(10.0, clip.gainDB / 20.0));
                        for (int channel = 0; channel < 2; ++channel) {
                            mix[channel] += clip.source->at(sourceFrame, channel) * clipGain * sideGain[channel];
                        }
                    }
                }
            }
            for (int channel = 0; channel < 2; ++channel) {
                worst = std::max(worst, std::fabs(mix[channel] - output[frame * 2 + static_cast<std::size_t>(channel)]));
            }
        }
        // Allows for rounding between this sum in doubles and the engine's float output, far below
        // anything audible.
        EXPECT_LT(worst, 1e-6);
        // Shows that there was sound to compare.
        EXPECT_GT(peakOf(output), 0.1);
    }
}

// Holds live playback and the export's mixdown to the same result, so what is heard while editing
// is what gets exported.
TEST(SorvikAudioEngine, MatchesTheOfflineMixdownOfTheSameProject) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-offline");
    const Source stereo = makeSource(folder, "stereo.wav", 3.0, 2, 12);
    const Source mono = makeSource(folder, "mono.wav", 2.0, 1, 13);
    // Centred tracks: there the live balance and the mixdown's pan law agree.
    const SorvikProject project = projectOf({
        trackOf({clipOf(stereo.path, 0.25, 1.0, 0.0, -6.0), clipOf(stereo.path, 1.0, 0.5, 1.5, 3.0)}, 0.8),
        trackOf({clipOf(mono.path, 0.0, 1.5, 0.7, -1.5)}, 1.3),
        trackOf({clipOf(stereo.path, 0.0, 2.0, 0.0)}, 1.0, 0.0, true),
    });
    const StereoPCMBuffer offline = SorvikExportEngine::renderTimelineToBuffer(project, rate, false);
    // The mixdown ends with the last audible clip at 2.2 s, about 105600 frames; one frame of
    // rounding is allowed.
    ASSERT_NEAR(static_cast<double>(offline.frameCount()), 2.2 * rate, 1.0);

    Rig rig;
    rig.engine.play(project, 0);
    // Live frames lie 1680 later than the offline ones, and the extra 2400 frames show what comes
    // after the end.
    const std::vector<float> live = rig.render(leadFrames + offline.frameCount() + 2400);
    double worst = 0;
    for (std::size_t frame = 0; frame < offline.frameCount(); ++frame) {
        worst = std::max({worst, std::fabs(static_cast<double>(live[(leadFrames + frame) * 2] - offline.left[frame])),
                          std::fabs(static_cast<double>(live[(leadFrames + frame) * 2 + 1] - offline.right[frame]))});
    }
    EXPECT_LT(worst, 1e-6);
    // The lead has to be exactly silent, not merely quiet.
    EXPECT_EQ(peakOf(std::vector<float>(live.begin(), live.begin() + leadFrames * 2)), 0.0);
    EXPECT_EQ(peakOf(live, (leadFrames + offline.frameCount()) * 2), 0.0);
}

// Finds the first and last sounding frame of the output to check where a segment starts and how
// long it lasts.
TEST(SorvikAudioEngine, SegmentsStartAtTheirFramesAndTheTransportFollowsTheClock) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-transport");
    const Source source = makeSource(folder, "tone.wav", 20.0, 2, 3);
    struct Case {
        double clipStart, clipDuration, from;
        bool plays;
        std::size_t firstFrame, frameCount; // in the output, from the first rendered frame
    };
    // A clip from 5 s lasting 5.004 s has 0.004 s left at 10 s and is dropped; with 0.006 s left
    // it plays, stretched to 0.01 s, which is 480 frames. A clip at 2 s played from 1 s sounds
    // 48000 frames after the lead. Entering a 1 s clip at 0.25 s leaves 36000 frames.
    const Case cases[] = {
        {5.0, 5.004, 10.0, false, 0, 0},
        // 0.006 s of the clip remain, but a segment lasts at least 0.01 s.
        {5.0, 5.006, 10.0, true, leadFrames, 480},
        {2.0, 0.5, 1.0, true, leadFrames + 48000, 24000},
        {0.0, 1.0, 0.25, true, leadFrames, 36000},
        // Far enough ahead that its decoder waits for its turn before filling a buffer.
        {19.0, 0.5, 0.0, true, leadFrames + 19 * 48000, 24000},
    };
    for (const Case& item : cases) {
        Rig rig;
        rig.engine.play(projectOf({trackOf({clipOf(source.path, 0.0, item.clipDuration, item.clipStart)})}), item.from);
        EXPECT_EQ(rig.engine.isPlaying(), item.plays) << item.from;
        // A play that schedules nothing leaves the transport where it was.
        EXPECT_DOUBLE_EQ(rig.engine.currentPlaybackTime(), item.plays ? item.from : 0.0);
        if (!item.plays) {
            // A play that scheduled nothing must not leave the meters showing levels.
            EXPECT_EQ(rig.engine.currentMeters(), AudioMeterSnapshot::silent());
            continue;
        }
        // The extra 4800 frames make a segment that runs too long visible in the last sounding
        // frame.
        const std::vector<float> output = rig.render(item.firstFrame + item.frameCount + 4800);
        // Starts above any frame number, so output that stays silent fails the comparison of the
        // first frame.
        std::size_t first = output.size();
        std::size_t last = 0;
        for (std::size_t frame = 0; frame < output.size() / 2; ++frame) {
            if (output[frame * 2] != 0.0f || output[frame * 2 + 1] != 0.0f) {
                first = std::min(first, frame);
                last = frame;
            }
        }
        EXPECT_EQ(first, item.firstFrame) << item.clipStart;
        EXPECT_EQ(last + 1 - first, item.frameCount) << item.clipStart;
        // A clip still ahead of the start position plays from its own beginning; one already under
        // way is entered at the difference, 10 - 5 = 5 s or source frame 240000 in the second
        // case.
        const auto sourceFrame = static_cast<std::size_t>(std::llround((std::max(item.from - item.clipStart, 0.0)) * rate));
        // The first sounding frame has to be that very source sample, which rules out an offset
        // hidden behind the right length.
        EXPECT_EQ(output[first * 2], source.at(sourceFrame, 0));
    }
}

// Follows one playback through its start, its end and a stop, and checks the reported position at
// each stage.
TEST(SorvikAudioEngine, TransportPositionAndEndDetection) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-end");
    const Source source = makeSource(folder, "tone.wav", 4.0, 2, 4);
    Rig rig;
    EXPECT_FALSE(rig.engine.hasReachedPlaybackEnd());
    rig.engine.play(projectOf({trackOf({clipOf(source.path, 0.0, 1.5, 1.0)})}), 1.0);
    EXPECT_DOUBLE_EQ(rig.engine.currentPlaybackTime(), 1.0);
    rig.render(48000);
    // Of the 48000 rendered frames 1680 were lead, so 46320 were played: 1.0 + 0.965 s.
    EXPECT_NEAR(rig.engine.currentPlaybackTime(), 1.965, 1e-9);

    // The end is reported 40 ms after the last clip ends, and keeps being reported.
    int reports = 0;
    bool previous = false;
    double firstReport = 0;
    // Blocks of 240 frames are 5 ms, and 200 of them carry the position from 1.965 s to 2.965 s,
    // well past the expected report.
    for (int block = 0; block < 200; ++block) {
        rig.render(240);
        const bool reached = rig.engine.hasReachedPlaybackEnd();
        // Counts the change from not reached to reached, so a flag that flickered would be counted
        // more than once.
        if (reached && !previous) {
            ++reports;
            firstReport = rig.engine.currentPlaybackTime();
        }
        EXPECT_TRUE(!previous || reached);
        previous = reached;
    }
    EXPECT_EQ(reports, 1);
    // The clip ends at 1.0 + 1.5 = 2.5 s and the report is due at 2.54 s. As the state is read
    // once per 5 ms block, it may be seen up to one block later.
    EXPECT_GE(firstReport, 2.54);
    EXPECT_LT(firstReport, 2.54 + 0.0051);

    rig.engine.stopPlayback();
    EXPECT_FALSE(rig.engine.isPlaying());
    EXPECT_FALSE(rig.engine.hasReachedPlaybackEnd());
    // Stopping returns the position to where this playback was started, not to zero and not to
    // where it stopped.
    EXPECT_DOUBLE_EQ(rig.engine.currentPlaybackTime(), 1.0);
    const std::vector<float> after = rig.render(4800);
    EXPECT_EQ(peakOf(after), 0.0);
    EXPECT_EQ(rig.engine.currentMeters(), AudioMeterSnapshot::silent());
}

// A 2 s clip on a 1 s file ends by the clip's length, and it has to do so on the first play as
// well, before anything is known about the file.
TEST(SorvikAudioEngine, AClipLongerThanItsFileEndsWhereTheClipEndsWhetherOrNotTheFileWasKnown) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-short-file");
    const Source source = makeSource(folder, "short.wav", 1.0, 2, 7);
    const SorvikProject project = projectOf({trackOf({clipOf(source.path, 0.0, 2.0, 0.0)})});
    for (const bool learnedFirst : {true, false}) {
        Rig rig;
        if (learnedFirst) {
            // As when a project is opened: its sources are learned before the first play.
            rig.engine.prepareSources(project);
            // The sources are learned on decoder threads, so this polls in real time, for roughly
            // five seconds at most, until no decoder is left at work.
            for (int attempt = 0; attempt < 5000 && rig.engine.liveDecoderCount() > 0; ++attempt)
                std::this_thread::sleep_for(1ms);
            ASSERT_EQ(rig.engine.liveDecoderCount(), 0u);
        }
        rig.engine.play(project, 0);
        ASSERT_TRUE(rig.engine.isPlaying());
        double firstReport = -1;
        // 600 blocks of 5 ms give up to 3 s of playback, enough to pass the expected 2.04 s; the
        // loop ends at the first report.
        for (int block = 0; block < 600 && firstReport < 0; ++block) {
            rig.render(240);
            rig.engine.updateLoop(project, false);
            if (rig.engine.hasReachedPlaybackEnd()) firstReport = rig.engine.currentPlaybackTime();
        }
        // 2.0 s of clip plus the 40 ms before the end is reported. An end taken from the file's
        // length would show near 1.04 s.
        EXPECT_GE(firstReport, 2.04) << (learnedFirst ? "known at play" : "learned while playing");
        EXPECT_LT(firstReport, 2.04 + 0.0051) << (learnedFirst ? "known at play" : "learned while playing");
    }
}

TEST(SorvikAudioEngine, LateDevicesPlayFromTheFirstFrameAndTheTransportWaitsForIt) {
    // A sound server: the first callback 0.9 s after the output starts, each block heard 0.5 s
    // after it is rendered. Nothing is skipped and the position waits for the first frame.
    const auto folder = sorvik::test::makeTemporaryDirectory("live-late");
    const Source source = makeSource(folder, "voice.wav", 6.0, 2, 14);
    constexpr double startupDelay = 0.9;
    constexpr double latency = 0.5;
    struct Case {
        double from;
        bool deviceAlreadyRunning;
    };
    // A cold start from the beginning, a cold start from the middle, and a start on a device that
    // is already past its startup delay.
    for (const Case& item : {Case{0.0, false}, Case{2.5, false}, Case{1.0, true}}) {
        // Set up by hand because the rig has no option for a startup delay.
        auto clock = std::make_shared<ManualAudioClock>();
        NullAudioDevice::Options options{{rate, 2}, {rate, 1}, 256};
        options.startupDelaySeconds = startupDelay;
        options.outputLatencySeconds = latency;
        auto device = std::shared_ptr<NullAudioDevice>(NullAudioDevice::manual(options, clock));
        SorvikAudioEngine engine(device);
        const SorvikProject project = projectOf({trackOf({clipOf(source.path, 0.0, 6.0, 0.0)})});
        if (item.deviceAlreadyRunning) {
            engine.play(project, 0);
            // Renders one second, more than the 0.9 s startup delay, so that the play under test
            // meets a running output.
            device->render(rate);
            engine.stopPlayback();
        }
        engine.play(project, item.from);
        // Read right after the play; the moment at which the first frame should be heard is
        // counted from here.
        const std::uint64_t playedAt = clock->nowNanoseconds();

        // Rendered as the device asks, without waiting for the decoders first.
        std::vector<float> output;
        std::vector<std::pair<std::uint64_t, double>> positions;
        // Three seconds of stereo. A first frame soon after 43200 still leaves room for the 96000
        // frames compared below, as 139200 is less than 144000.
        while (output.size() < static_cast<std::size_t>(3 * rate * 2)) {
            device->render(256, &output);
            // Pairs each position with the clock at that moment; they can be judged only later,
            // once the first sounding frame is known.
            positions.emplace_back(clock->nowNanoseconds(), engine.currentPlaybackTime());
            // Gives the decoder threads real time to work in. The manual clock does not move
            // during the sleep.
            std::this_thread::sleep_for(1ms);
        }
        std::size_t first = 0;
        while (first < output.size() / 2 && output[first * 2] == 0.0f && output[first * 2 + 1] == 0.0f) {
            ++first;
        }
        if (!item.deviceAlreadyRunning) {
            // Nothing can sound before the device makes its first callback, 0.9 s or 43200 frames
            // after it was started.
            EXPECT_GE(first, static_cast<std::size_t>(startupDelay * rate)) << item.from;
        }
        // Two seconds from the start position on, frame for frame.
        const auto fromFrame = static_cast<std::size_t>(std::llround(item.from * rate));
        std::size_t mismatches = 0;
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(2 * rate); ++frame) {
            // Counts differing frames from the first sound on. Audio skipped while the device was
            // starting would shift the signal and make nearly all of them differ.
            mismatches += output[(first + frame) * 2] != source.at(fromFrame + frame, 0) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0u) << item.from;

        // The first frame is heard `latency` after the device rendered it.
        const std::uint64_t heard = playedAt + static_cast<std::uint64_t>(std::llround(first * 1e9 / rate + latency * 1e9));
        for (const auto& [now, position] : positions) {
            // Until the first frame is heard the position has to be exactly the requested one,
            // without creeping forward.
            if (now <= heard) {
                ASSERT_DOUBLE_EQ(position, item.from) << item.from << " at " << now;
            } else {
                // From then on it advances with the clock, one second per second.
                ASSERT_NEAR(position, item.from + static_cast<double>(now - heard) * 1e-9, 1e-6) << item.from;
            }
        }
    }
}

// Separates the passing of time from the playing of audio: the position may not run beyond what
// the device has rendered.
TEST(SorvikAudioEngine, ThePositionHoldsWhileTheDeviceStalls) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-stall");
    const Source source = makeSource(folder, "tone.wav", 4.0, 2, 15);
    Rig rig;
    rig.engine.play(projectOf({trackOf({clipOf(source.path, 0.0, 1.0, 0.0)})}), 0);
    // The lead plus 24000 frames, so half a second of the clip has been played.
    rig.render(leadFrames + rate / 2);
    EXPECT_NEAR(rig.engine.currentPlaybackTime(), 0.5, 1e-9);
    // The clock runs on but no block is rendered: the playhead stays with what was played, so
    // the end is not reported before the audio has been played.
    rig.clock->advanceSeconds(2.0);
    // Two seconds without a block would put a position taken from the clock alone past the 1.0 s
    // end of the clip, and the end would be reported with half of it unplayed.
    EXPECT_NEAR(rig.engine.currentPlaybackTime(), 0.5, 1e-9);
    EXPECT_FALSE(rig.engine.hasReachedPlaybackEnd());
}

// Loops a short project for three passes and checks the samples and the reported position
// separately, as a device with latency renders a wrap before it is heard.
TEST(SorvikAudioEngine, LoopPassesFollowFrameForFrameAndThePositionWrapsWhenTheWrapIsHeard) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-loop");
    const Source source = makeSource(folder, "voice.wav", 1.0, 2, 21);
    // One pass: 0.1 s of nothing, then half a second of the source; 28800 frames.
    const SorvikProject project = projectOf({trackOf({clipOf(source.path, 0.0, 0.5, 0.1)})});
    // 0.6 s at 48 kHz. The empty 0.1 s before the clip belongs to the pass and is repeated with
    // it.
    constexpr std::size_t passFrames = 28800;
    for (const double latency : {0.0, 0.25}) {
        SCOPED_TRACE(latency);
        Rig rig(latency);
        rig.engine.play(project, 0);
        // Scheduled 35 ms ahead; a device that hears its blocks later than that starts at once.
        const std::size_t first = latency > 0 ? 0 : leadFrames;
        // Without latency the start is heard after the 35 ms lead; with 0.25 s of latency it is
        // rendered in the first frame and heard 0.25 s later.
        const std::uint64_t heardStart =
            rig.clock->nowNanoseconds() + static_cast<std::uint64_t>(std::llround((first / double(rate) + latency) * 1e9));
        std::vector<float> output;
        int wraps = 0;
        double previous = 0;
        // Ticks of 800 frames, as the studio's 60 Hz transport; looping ends after the third pass began.
        for (int tick = 0; tick < 150; ++tick) {
            // Looping is requested until 2 × 28800 + 4800 frames after the start, which is 0.1 s
            // into the third pass. Switching it off then has to let that pass finish without
            // starting a fourth.
            rig.engine.updateLoop(project, output.size() / 2 < first + 2 * passFrames + 4800);
            ASSERT_TRUE(rig.engine.waitForBufferedAudio(5s));
            rig.device->render(800, &output);
            const double position = rig.engine.currentPlaybackTime();
            const std::uint64_t now = rig.clock->nowNanoseconds();
            // Limited to the time in which the start has been heard and the third pass is still
            // being rendered; outside it the position does not follow the simple modulo.
            if (now > heardStart && output.size() / 2 < first + 3 * passFrames) {
                const double elapsed = static_cast<double>(now - heardStart) * 1e-9;
                const double inPass = std::fmod(elapsed, 0.6);
                // Leaves out 1 ms on each side of a wrap, where rounding decides whether the
                // position reads as the end of one pass or the start of the next.
                if (inPass > 0.001 && inPass < 0.599) {
                    ASSERT_NEAR(position, inPass, 1e-6) << "at " << elapsed;
                }
                EXPECT_FALSE(rig.engine.hasReachedPlaybackEnd()) << elapsed;
            }
            // A position that goes backwards is a wrap; three passes have two of them between
            // them.
            wraps += position < previous ? 1 : 0;
            previous = position;
        }
        EXPECT_EQ(wraps, 2);
        // Three passes back to back, then silence: the end is reported once the last is heard.
        std::size_t mismatches = 0;
        for (std::size_t frame = 0; frame < output.size() / 2; ++frame) {
            float expected = 0;
            if (frame >= first && frame < first + 3 * passFrames) {
                const std::size_t inPass = (frame - first) % passFrames;
                // The first 4800 frames of a pass are the gap before the clip, and the source
                // starts at its frame 0 after them, in each pass alike.
                expected = inPass < 4800 ? 0.0f : source.at(inPass - 4800, 0);
            }
            mismatches += output[frame * 2] != expected ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0u);
        // 150 ticks of 800 frames are 120000 frames, over 30000 more than the three passes need,
        // so the last one has been heard even with the latency.
        EXPECT_TRUE(rig.engine.hasReachedPlaybackEnd());
    }
}

// Calling play while playing is a seek: the old audio carries on through the lead, so there is no
// hole, while the position reports the target at once.
TEST(SorvikAudioEngine, ASeekPlaysOnUntilTheNewPositionStartsAndThePositionWaitsForIt) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-seek");
    const Source source = makeSource(folder, "voice.wav", 4.0, 2, 22);
    const SorvikProject project = projectOf({trackOf({clipOf(source.path, 0.0, 4.0, 0.0)})});
    for (const double latency : {0.0, 0.25}) {
        SCOPED_TRACE(latency);
        Rig rig(latency);
        rig.engine.play(project, 0);
        // Scheduled 35 ms ahead; a device that hears its blocks later than that starts at once.
        const std::size_t lead = latency > 0 ? 0 : leadFrames;
        // Gets half a second into the first playback before the seek.
        std::vector<float> output = rig.render(lead + rate / 2);
        const std::size_t seekedAt = output.size() / 2;
        rig.engine.play(project, 2.0);
        // The new audio takes over one lead after the seek, at once when latency leaves no lead.
        // Without latency the seek comes at frame 25680 and the takeover at 27360.
        const std::size_t newStart = seekedAt + lead;
        // The remaining lead plus the latency, from which point the position may begin to advance.
        const std::uint64_t heard = rig.clock->nowNanoseconds() +
                                    static_cast<std::uint64_t>(std::llround(((newStart - seekedAt) / double(rate) + latency) * 1e9));
        while (output.size() / 2 < seekedAt + rate) {
            ASSERT_TRUE(rig.engine.waitForBufferedAudio(5s));
            rig.device->render(256, &output);
            const std::uint64_t now = rig.clock->nowNanoseconds();
            // Holds at 2.0 s until the new audio is heard, even though frames from the old
            // position are still sounding.
            const double expected = now <= heard ? 2.0 : 2.0 + static_cast<double>(now - heard) * 1e-9;
            ASSERT_NEAR(rig.engine.currentPlaybackTime(), expected, 1e-6);
        }
        // What played before runs on to the frame the new position takes over.
        std::size_t mismatches = 0;
        for (std::size_t frame = lead; frame < output.size() / 2; ++frame) {
            // Before the takeover the source runs on from the old start, up to its frame 25679
            // without latency; from the takeover on it counts from frame 96000, the 2 s mark.
            const std::size_t sourceFrame = frame < newStart ? frame - lead : 2 * rate + (frame - newStart);
            mismatches += output[frame * 2] != source.at(sourceFrame, 0) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// After a stop the output stays open for a while, so that a quick resume is not delayed by opening
// the device, and then closes.
TEST(SorvikAudioEngine, TheOutputClosesWhenIdleAndOpensAgainWithTheFirstFrame) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-idle");
    const Source source = makeSource(folder, "voice.wav", 2.0, 2, 23);
    const SorvikProject project = projectOf({trackOf({clipOf(source.path, 0.0, 2.0, 0.0)})});
    // Delayed work on this executor runs when the test advances it, so seconds of idling pass
    // without waiting for them.
    auto executor = std::make_shared<ZarnManualExecutor>();
    const auto previousExecutor = ZarnMainExecutor::setShared(executor);
    {
        // The rig lives in its own scope so that it is destroyed before the previous executor is
        // put back.
        Rig rig;
        rig.engine.play(project, 0);
        rig.render(rate / 4);
        rig.engine.stopPlayback();
        // A quick resume finds the output running.
        executor->advance(std::chrono::milliseconds(4900));
        // 4.9 s after the stop the output is still open.
        EXPECT_TRUE(rig.device->isOutputRunning());
        rig.engine.play(project, 0.5);
        rig.engine.stopPlayback();
        // Another 4.9 s after the second stop, and 9.8 s after the first. A timer left over from
        // the first stop would have closed the output by now.
        executor->advance(std::chrono::milliseconds(4900));
        EXPECT_TRUE(rig.device->isOutputRunning()) << "the resume started the wait again";
        // Now 5.1 s since the second stop, so the idle time lies between 4.9 and 5.1 s.
        executor->advance(std::chrono::milliseconds(200));
        EXPECT_FALSE(rig.device->isOutputRunning());

        rig.engine.play(project, 1.0);
        EXPECT_TRUE(rig.device->isOutputRunning());
        const std::vector<float> output = rig.render(leadFrames + rate / 2);
        std::size_t mismatches = 0;
        for (std::size_t frame = leadFrames; frame < output.size() / 2; ++frame) {
            // Playing from 1.0 s starts at source frame 48000, and no frame may be lost because
            // the output had to be opened again.
            mismatches += output[frame * 2] != source.at(rate + frame - leadFrames, 0) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0u);
        // Nothing past the end to play: the output is not opened for it.
        rig.engine.stopPlayback();
        executor->advance(std::chrono::seconds(6));
        // The only clip ends at 2.0 s, so a start at 3.0 s schedules nothing and must not start
        // the device either.
        rig.engine.play(project, 3.0);
        EXPECT_FALSE(rig.device->isOutputRunning());
        EXPECT_FALSE(rig.engine.isPlaying());
    }
    ZarnMainExecutor::setShared(previousExecutor);
}

// Sources can be unusable in several ways, and whether that shows at the press or only after a
// decoder has looked decides how playback ends.
TEST(SorvikAudioEngine, MissingAndUnreadableSourcesAreSkipped) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-skip");
    const Source source = makeSource(folder, "tone.wav", 1.0, 2, 5);
    // A regular file that exists but cannot be decoded, so looking at the path alone does not rule
    // it out.
    sorvik::test::writeFile(folder / "broken.wav", "RIFF nonsense");
    Rig rig;
    // Nothing at the path, a file without audio, and a directory.
    const SorvikProject unplayable = projectOf({trackOf({clipOf((folder / "missing.wav").string(), 0, 1, 0),
                                                         clipOf((folder / "broken.wav").string(), 0, 1, 0.5),
                                                         clipOf(folder.string(), 0, 1, 0.7)})});
    // Nothing at the path, or no regular file: skipped at once.
    rig.engine.play(projectOf({trackOf({clipOf((folder / "missing.wav").string(), 0, 1, 0),
                                        clipOf(folder.string(), 0, 1, 0.7)})}),
                    0);
    EXPECT_FALSE(rig.engine.isPlaying());
    // A file not opened yet is scheduled by its clip; once the decoders find it unreadable, the
    // end is where the playback started, so the transport ends at once.
    rig.engine.play(unplayable, 0);
    bool ended = false;
    // Decoders find the file unreadable in real time, hence the short sleep per tick and a limit
    // of 2000 ticks.
    for (int tick = 0; tick < 2000 && !ended; ++tick) {
        rig.device->render(256);
        rig.engine.updateLoop(unplayable, false);
        ended = rig.engine.hasReachedPlaybackEnd();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(ended);
    // By their lengths the clips would reach 1.7 s, so an early end shows that the transport did
    // not wait for audio that cannot come.
    EXPECT_LT(rig.engine.currentPlaybackTime(), 0.2);
    rig.engine.stopPlayback();
    // Known now: nothing to play.
    rig.engine.play(unplayable, 0);
    // The same project that was scheduled the first time is now refused at the press, because the
    // file is remembered as unreadable.
    EXPECT_FALSE(rig.engine.isPlaying());
    // The broken file replaced by a good one is learned anew and plays.
    std::filesystem::copy_file(source.path, folder / "broken.wav", std::filesystem::copy_options::overwrite_existing);
    rig.engine.play(unplayable, 0);
    EXPECT_TRUE(rig.engine.isPlaying());
    // The clip that uses the replaced file starts at 0.5 s, so one second of rendering reaches
    // half a second into it.
    EXPECT_GT(peakOf(rig.render(leadFrames + rate)), 0.1);
    rig.engine.stopPlayback();

    // A clip starting past the file's end is skipped; one cut by the file's end plays what there is.
    rig.engine.play(projectOf({trackOf({clipOf(source.path, 2.0, 1.0, 0.0), clipOf(source.path, 0.5, 2.0, 1.0)})}), 0);
    ASSERT_TRUE(rig.engine.isPlaying());
    const std::vector<float> output = rig.render(leadFrames + 3 * 48000);
    std::size_t sounding = 0;
    for (std::size_t frame = 0; frame < output.size() / 2; ++frame) {
        sounding += output[frame * 2] != 0.0f ? 1 : 0;
    }
    // The second clip enters the 1 s file at 0.5 s, which leaves 24000 frames of its 2 s. The
    // tolerance covers samples inside the signal that are zero and so are not counted as sounding.
    EXPECT_NEAR(static_cast<double>(sounding), 24000.0, 50.0);
}

// Times from a stored project may be negative or not numbers, and one bad clip or track must not
// spoil the rest of the mix.
TEST(SorvikAudioEngine, StoredNegativeTimesAreFlooredAsInTheMixdownAndNonFiniteClipsSkipped) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-stored");
    const Source source = makeSource(folder, "tone.wav", 2.0, 2, 16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Rig rig;
    // The source start of -1.0 s and the timeline start of -0.25 s both become 0, while the 0.5 s
    // length stays. The clip with a NaN duration is dropped, on a track whose volume and pan are
    // NaN as well.
    rig.engine.play(projectOf({trackOf({clipOf(source.path, -1.0, 0.5, -0.25)}),
                               trackOf({clipOf(source.path, 0.0, nan, 0.5)}, nan, nan)}),
                    0);
    ASSERT_TRUE(rig.engine.isPlaying());
    const std::vector<float> output = rig.render(leadFrames + rate);
    std::size_t mismatches = 0;
    for (std::size_t frame = 0; frame < rate / 2; ++frame) {
        // A NaN that got into the mix would be counted here, as it compares unequal to any sample.
        mismatches += output[(leadFrames + frame) * 2] != source.at(frame, 0) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u);
    // The second clip was placed at 0.5 s, so silence from there on shows that it was skipped.
    EXPECT_EQ(peakOf(output, (leadFrames + rate / 2) * 2), 0.0);
}

// A failed device start has to reach the caller with the device's own words and leave the engine
// able to try again.
TEST(SorvikAudioEngine, EngineStartFailureCarriesTheDeviceReason) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-fail");
    const Source source = makeSource(folder, "tone.wav", 1.0, 2, 6);
    Rig rig;
    // Affects one start; the second play below finds the device working.
    rig.device->failNextOutputStart("Device or resource busy");
    try {
        rig.engine.play(projectOf({trackOf({clipOf(source.path, 0, 1, 0)})}), 0);
        FAIL() << "play should fail";
    } catch (const SorvikAudioEngineError& error) {
        EXPECT_EQ(error.errorCase(), SorvikAudioEngineError::Case::engineStartFailed);
        EXPECT_EQ(error.description(), "Audio engine failed to start: Device or resource busy");
    }
    // The failed press must not leave the engine believing that it plays.
    EXPECT_FALSE(rig.engine.isPlaying());
    rig.engine.play(projectOf({trackOf({clipOf(source.path, 0, 1, 0)})}), 0);
    EXPECT_TRUE(rig.engine.isPlaying());
}

class FolderDestination final : public SorvikRecordingDestination {
public:
    explicit FolderDestination(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Each call hands out the next number, so the first recording would be take-1.wav. The
    // argument is not used.
    std::filesystem::path nextRecordingURL(double) override { return folder_ / ("take-" + std::to_string(++count_) + ".wav"); }

private:
    std::filesystem::path folder_;
    int count_ = 0;
};

// The device is opened in the background, and presses made before it answers give up after a limit
// that is shared and not started anew for each press.
TEST(SorvikAudioEngine, ADeviceThatDoesNotAnswerIsWaitedForOnlySoLongAndPlaysOnceItOpens) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-stuck");
    const Source source = makeSource(folder, "tone.wav", 1.0, 2, 7);
    const SorvikProject project = projectOf({trackOf({clipOf(source.path, 0, 1, 0)})});
    const auto clock = std::make_shared<ManualAudioClock>();
    sorvik::test::StuckDeviceOpener stuck(NullAudioDevice::manual(Rig::optionsWith(0), clock));
    // Taken before the engine is built, because the limit runs from its construction and not from
    // the first press.
    const auto made = std::chrono::steady_clock::now();
    SorvikAudioEngine engine(stuck.opener(), 1s);
    // Runs one action and tells whether it failed because the device did not answer. Success and
    // other engine errors both give false.
    const auto notAnswering = [](const std::function<void()>& press) {
        try {
            press();
        } catch (const SorvikAudioEngineError& error) {
            return error.errorCase() == SorvikAudioEngineError::Case::deviceNotAnswering;
        }
        return false;
    };

    // The first press waits out what is left of the limit; later ones do not wait again.
    EXPECT_TRUE(notAnswering([&] { engine.play(project, 0); }));
    EXPECT_GE(std::chrono::steady_clock::now() - made, 1s);
    FolderDestination destination(folder);
    const auto pressed = std::chrono::steady_clock::now();
    // Recording meets the same limit, and the check for take-1.wav below shows that no file was
    // created for it.
    EXPECT_TRUE(notAnswering([&] { engine.startMicrophoneRecording(destination); }));
    EXPECT_TRUE(notAnswering([&] { engine.play(project, 0); }));
    std::exception_ptr effectFailure;
    // Loading an effect reports through its callback instead of throwing. The callback has to have
    // run when the call returns, because the next line rethrows what it stored and rethrowing a
    // null exception pointer is undefined.
    engine.loadMasterAUv3Effect(AUv3EffectInfo{}, [&](std::exception_ptr failure) { effectFailure = failure; });
    EXPECT_TRUE(notAnswering([&] { std::rethrow_exception(effectFailure); }));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1s) << "the limit had passed: none of them waits";
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.isRecording());
    EXPECT_FALSE(std::filesystem::exists(folder / "take-1.wav"));
    // Stopping and changing the mastering have to work without a device, so neither is expected to
    // throw.
    engine.stopPlayback();
    engine.updateMastering(project.mastering);

    // Once the device has opened, the next press plays.
    stuck.release();
    bool played = false;
    // The opening finishes on another thread after the release, so the press is repeated every 5
    // ms, up to 2000 times.
    for (int attempt = 0; attempt < 2000 && !played; ++attempt) {
        played = !notAnswering([&] { engine.play(project, 0); });
        if (!played) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(played);
    EXPECT_TRUE(engine.isPlaying());
    engine.tearDown();
}

// Covers quitting the program while the sound device hangs: destroying the engine may not wait for
// the opening thread.
TEST(SorvikAudioEngine, AnEngineWhoseDeviceNeverAnswersGoesWithoutWaitingForIt) {
    // Built without a device to hand over, so the opener does not come back.
    sorvik::test::StuckDeviceOpener stuck;
    auto engine = std::make_unique<SorvikAudioEngine>(stuck.opener(), 100ms);
    EXPECT_THROW(engine->play(projectOf({}), 0), SorvikAudioEngineError);
    engine->tearDown();
    const auto from = std::chrono::steady_clock::now();
    engine.reset();
    // Far below any wait for ever; the opener's thread is left to itself.
    EXPECT_LT(std::chrono::steady_clock::now() - from, 2s);
}

TEST(SorvikAudioEngine, ErrorDescriptions) {
    const std::pair<SorvikAudioEngineError, std::string> cases[] = {
        {SorvikAudioEngineError::engineStartFailed("x"), "Audio engine failed to start: x"},
        {SorvikAudioEngineError::microphonePermissionDenied(),
         "Microphone permission denied. Grant access in the system settings → Privacy & Security → Microphone."},
        {SorvikAudioEngineError::noInputDeviceAvailable(), "No active microphone audio input device detected."},
        {SorvikAudioEngineError::recordingAlreadyActive(), "Recording is already in progress."},
        {SorvikAudioEngineError::deviceNotAnswering(), "The sound device does not answer."},
    };
    // Checks the text both as the description and through the standard exception interface, where
    // generic handlers read it.
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_STREQ(error.what(), text.c_str());
    }
}

// Compares the values the live equaliser receives with the stored bands they are derived from.
TEST(SorvikAudioEngine, MasteringUpdateSetsTheLiveBandsAndLimiter) {
    Rig rig;
    EXPECT_EQ(rig.engine.masterEQSettings(), LiveEQSettings::defaults());
    // The last value of a band becomes a bandwidth of 1.4 divided by it. The four altered bands
    // probe the edges: gains just below and exactly at the bypass limit, and a very small and a
    // very large divisor.
    std::vector<SorvikEQBand> bands = SorvikEQBand::flatBands();
    bands[0] = SorvikEQBand::stored(0, 40, 0.04, 1.4);
    bands[1] = SorvikEQBand::stored(1, 70, -0.05, 1.2);
    bands[2] = SorvikEQBand::stored(2, 130, 6, 0.2);
    bands[3] = SorvikEQBand::stored(3, 260, -3, 8);
    MasteringChainSettings settings = MasteringChainSettings::bypass();
    settings.eqEnabled = true;
    settings.eqBands = bands;
    settings.limiterEnabled = true;
    rig.engine.updateMastering(settings);
    // A reference to the engine's own settings, not a copy.
    const LiveEQSettings& live = rig.engine.masterEQSettings();
    EXPECT_FALSE(live.isBypassed);
    EXPECT_FALSE(rig.engine.isLimiterBypassed());
    // 1.4 / 1.4 = 1.0. The divisor 0.2 is raised to 0.3, giving 4.667, and 1.4 / 8 = 0.175 is
    // raised to 0.25. The last field is the bypass: a gain of 0.04 is too small to matter and
    // bypasses its band, while -0.05 does not.
    const LiveEQBandSettings expected[] = {
        {40, 0.04f, 1.0f, true},
        {70, -0.05f, static_cast<float>(1.4 / 1.2), false},
        {130, 6, 4.6666665f, false},
        {260, -3, 0.25f, false},
        {500, 0, static_cast<float>(1.4 / 1.2), true},
    };
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        EXPECT_EQ(live.bands[index], expected[index]) << index;
    }

    // Disabled: every band and the unit bypassed; a short list leaves the other bands alone.
    settings.eqEnabled = false;
    settings.limiterEnabled = false;
    settings.limiterCeilingDB = -6;
    settings.eqBands = {SorvikEQBand::stored(0, 50, 5, 1.4)};
    rig.engine.updateMastering(settings);
    EXPECT_TRUE(rig.engine.masterEQSettings().isBypassed);
    EXPECT_TRUE(rig.engine.isLimiterBypassed());
    // The band is bypassed in spite of its 5 dB gain because the equaliser is off, yet its values
    // are taken over.
    EXPECT_EQ(rig.engine.masterEQSettings().bands[0], (LiveEQBandSettings{50, 5, 1.0f, true}));
    // Band 3 was not in the one-element list, so it keeps its earlier values and its own bypass
    // state.
    EXPECT_EQ(rig.engine.masterEQSettings().bands[3], (LiveEQBandSettings{260, -3, 0.25f, false}));
}

// Measures the peak of a steady tone under different mastering settings, to show that they act on
// the sound and not just on stored values.
TEST(SorvikAudioEngine, EqualizerAndLimiterShapeWhatIsHeard) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-eq");
    std::vector<float> tone(static_cast<std::size_t>(rate) * 2);
    for (std::size_t frame = 0; frame < tone.size() / 2; ++frame) {
        // 1 kHz at 48 kHz is 48 frames per cycle, so a frame falls exactly on the crest and the
        // peak reads 0.5.
        tone[frame * 2] = tone[frame * 2 + 1] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * frame / rate));
    }
    const std::string path = (folder / "tone.wav").string();
    sorvik::test::writeFloatWAV(path, tone, 2, rate);

    // Plays the tone on a new rig with one equaliser band, the limiter and the clip gain as given,
    // and returns the output peak.
    const auto peakWith = [&](bool eqEnabled, double gainDB, bool limiter, double clipGainDB) {
        Rig rig;
        MasteringChainSettings settings = MasteringChainSettings::bypass();
        settings.eqEnabled = eqEnabled;
        settings.eqBands = SorvikEQBand::flatBands();
        // This band sits on the tone's frequency, so its gain shows almost fully in the peak.
        settings.eqBands[5] = SorvikEQBand(5, 1000, gainDB, 1.4);
        settings.limiterEnabled = limiter;
        rig.engine.play(projectOf({trackOf({clipOf(path, 0, 1, 0, clipGainDB)})}, settings), 0);
        const std::vector<float> output = rig.render(leadFrames + 40000);
        // Leaves out the first 0.2 s, in which the filter and limiter are still settling.
        return peakOf(output, (leadFrames + 9600) * 2);
    };
    EXPECT_NEAR(peakWith(false, 0, false, 0), 0.5, 1e-4);
    EXPECT_NEAR(peakWith(true, 0, false, 0), 0.5, 1e-4);
    // A 12 dB band has no effect while the equaliser is switched off.
    EXPECT_NEAR(peakWith(false, 12, false, 0), 0.5, 1e-4);
    EXPECT_NEAR(peakWith(true, 12, false, 0), 0.5 * std::pow(10.0, 12.0 / 20), 0.02);
    EXPECT_NEAR(peakWith(true, -6, false, 0), 0.5 * std::pow(10.0, -6.0 / 20), 0.01);
    // Peaks near 1.99: without the limiter the engine passes levels above full scale and does not
    // clip them.
    EXPECT_NEAR(peakWith(false, 0, false, 12), 0.5 * std::pow(10.0, 12.0 / 20), 1e-3);
    // The same boosted clip, now held at the limiter's ceiling; the last check shows that a tone
    // below it passes unchanged.
    EXPECT_LE(peakWith(false, 0, true, 12), LivePeakLimiter::ceiling + 1e-6);
    EXPECT_NEAR(peakWith(false, 0, true, 0), 0.5, 1e-4);
}

// Checks the volume and pan that reach each track's live chain, and how long such a chain lives.
TEST(SorvikAudioEngine, TrackMixFollowsMuteSoloVolumeAndPan) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-trackmix");
    const Source source = makeSource(folder, "tone.wav", 1.0, 2, 7);
    const auto clip = [&] { return clipOf(source.path, 0, 1, 0); };
    struct Case {
        std::vector<std::tuple<bool, bool, double>> tracks; // muted, solo, volume
        std::vector<float> volumes;
    };
    // Once a track is soloed, the others go to 0, and a track that is both muted and soloed stays
    // silent. Without a solo just the muted track is silenced, and a volume of 2.0 is passed on
    // without being limited to 1.
    const Case cases[] = {
        {{{false, true, 0.7}, {true, true, 0.9}, {false, false, 1.0}}, {0.7f, 0.0f, 0.0f}},
        {{{false, false, 0.7}, {true, false, 0.9}, {false, false, 2.0}}, {0.7f, 0.0f, 2.0f}},
    };
    for (const Case& item : cases) {
        Rig rig;
        std::vector<AudioTrack> tracks;
        for (const auto& [muted, solo, volume] : item.tracks) {
            tracks.push_back(trackOf({clip()}, volume, -0.5, muted, solo));
        }
        const SorvikProject project = projectOf(tracks);
        // Before the first play there are no chains; the play applies the mix.
        rig.engine.updateTrackMix(project);
        EXPECT_FALSE(rig.engine.trackMix(tracks[0].id));
        rig.engine.play(project, 0);
        for (std::size_t index = 0; index < tracks.size(); ++index) {
            const auto mix = rig.engine.trackMix(tracks[index].id);
            ASSERT_TRUE(mix);
            EXPECT_FLOAT_EQ(mix->volume, item.volumes[index]) << index;
            // Silencing a track works through its volume; the pan is kept for when it is heard
            // again.
            EXPECT_FLOAT_EQ(mix->pan, -0.5f);
        }
    }

    // A track dropped from the project loses its chain; its id coming back gets a fresh one.
    Rig rig;
    AudioTrack first = trackOf({clip()});
    AudioTrack second = trackOf({clip()}, 0.5);
    rig.engine.play(projectOf({first, second}), 0);
    // Playing a project without the second track removes that track's chain.
    rig.engine.play(projectOf({first}), 0);
    EXPECT_FALSE(rig.engine.trackMix(second.id));
    second.volume = 1.5;
    rig.engine.play(projectOf({first, second}), 0);
    ASSERT_TRUE(rig.engine.trackMix(second.id));
    // The new volume shows that the returning track did not pick up the settings of its old chain.
    EXPECT_FLOAT_EQ(rig.engine.trackMix(second.id)->volume, 1.5f);

    // A mix change during playback is heard from the next block on.
    rig.engine.play(projectOf({first}), 0);
    const std::vector<float> loud = rig.render(leadFrames + 4800);
    first.isMuted = true;
    rig.engine.updateTrackMix(projectOf({first}));
    const std::vector<float> muted = rig.render(4800);
    EXPECT_GT(peakOf(loud), 0.1);
    // All 4800 frames have to be zero, so the mute takes hold with the first block after the
    // change.
    EXPECT_EQ(peakOf(muted), 0.0);
}

// Seeking in MP3 and AAC lands on a packet, seldom on the wanted sample, so the engine has to
// decode and discard up to the exact frame.
TEST(SorvikAudioEngine, CompressedSourcesStartSampleExactlyInsideTheFile) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-codecs");
    const Source source = makeSource(folder, "source.wav", 3.0, 2, 8);
    const std::pair<std::string, std::vector<std::string>> encodings[] = {
        {"take.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
        {"take.m4a", {"-c:a", "aac", "-b:a", "192k"}},
    };
    for (const auto& [name, codec] : encodings) {
        const std::string path = (folder / name).string();
        audio_test::ffmpegEncode(source.path, path, codec);
        // The whole file decoded from its start is the reference.
        LiveAudioFileReader reader(path);
        std::vector<float> decoded;
        // Each call adds decoded samples to the vector until the file ends.
        while (reader.decodeNext(decoded)) {
        }
        // Frame 59256, which is a multiple of neither MP3's 1152-sample frames nor AAC's 1024, so
        // the start falls inside a packet in both formats.
        const double sourceStart = 1.2345;
        const auto firstFrame = static_cast<std::size_t>(std::llround(sourceStart * rate));
        Rig rig;
        rig.engine.play(projectOf({trackOf({clipOf(path, sourceStart, 1.0, 0.0)})}), 0);
        const std::vector<float> output = rig.render(leadFrames + 48000);
        double worst = 0;
        for (std::size_t frame = 0; frame < 48000; ++frame) {
            for (std::size_t channel = 0; channel < 2; ++channel) {
                worst = std::max(worst, static_cast<double>(std::fabs(output[(leadFrames + frame) * 2 + channel] -
                                                                      decoded[(firstFrame + frame) * 2 + channel])));
            }
        }
        // Exact equality: starting in the middle has to give the same samples as decoding from the
        // beginning, with no trace of the decoder having been restarted.
        EXPECT_EQ(worst, 0.0) << name;
    }
}

// Checks duration and pitch together, as a file played without conversion would be both too short
// and too high.
TEST(SorvikAudioEngine, SourcesAtAnotherRateAreResampledToTheDeviceRate) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-resample");
    std::vector<float> tone(44100);
    for (std::size_t frame = 0; frame < tone.size(); ++frame) {
        tone[frame] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441.0 * frame / 44100.0));
    }
    const std::string path = (folder / "tone44.wav").string();
    sorvik::test::writeFloatWAV(path, tone, 1, 44100);
    Rig rig;
    rig.engine.play(projectOf({trackOf({clipOf(path, 0, 1, 0)})}), 0);
    // The converted second is 48000 frames; the 4000 after it show whether it runs on.
    const std::vector<float> output = rig.render(leadFrames + 52000);
    std::size_t sounding = 0;
    int crossings = 0;
    for (std::size_t frame = leadFrames; frame + 1 < output.size() / 2; ++frame) {
        sounding += output[frame * 2] != 0.0f ? 1 : 0;
        // Compares the sign of the left sample with that of the next frame's, two places further
        // on.
        crossings += (output[frame * 2] < 0) != (output[frame * 2 + 2] < 0) ? 1 : 0;
    }
    // 44100 source frames become 48000. The tolerance covers the converter's edges and samples
    // that happen to be exactly zero.
    EXPECT_NEAR(static_cast<double>(sounding), 48000.0, 64.0);
    // 441 cycles with two sign changes each; without conversion the one second of tone would not
    // last its 48000 frames.
    EXPECT_NEAR(crossings, 882, 4);
}

namespace {

// The process's threads now (from /proc).
long processThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is eight characters long, and the number conversion skips the blanks after it.
        if (line.rfind("Threads:", 0) == 0) {
            return std::stol(line.substr(8));
        }
    }
    return -1;
}

} // namespace

// Guards the cost of a large project: the press has to be quick, and threads and open files have
// to depend on what is about to be heard.
TEST(SorvikAudioEngine, APressOpensNoFileAndDecodersFollowThePlayheadNotTheProject) {
    // 300 clips of half a second, tiled over one source: the press schedules them all, yet only
    // those about to be heard hold a file, a buffer or a decoder thread.
    const auto folder = sorvik::test::makeTemporaryDirectory("live-many");
    const Source source = makeSource(folder, "voice.wav", 10.0, 2, 31);
    std::vector<AudioClip> clips;
    for (int index = 0; index < 300; ++index) {
        // The source position starts again after 9.5 s, so it is at most 9.0 s and each
        // half-second clip stays inside the 10 s file. The clips fill 150 s without gaps.
        clips.push_back(clipOf(source.path, std::fmod(index * 0.5, 9.5), 0.5, index * 0.5));
    }
    const SorvikProject project = projectOf({trackOf(std::move(clips))});
    Rig rig;
    // Baselines, because the test process has threads of its own and earlier tests may have opened
    // files on this thread.
    const long threadsBefore = processThreadCount();
    const std::size_t openedBefore = LiveAudioFileReader::openedOnThisThreadCount();
    const auto pressed = std::chrono::steady_clock::now();
    rig.engine.play(project, 0);
    const auto held = std::chrono::steady_clock::now() - pressed;
    // Opening every clip's file took seconds; a slow machine still schedules in far less.
    EXPECT_LT(held, 250ms);
    EXPECT_TRUE(rig.engine.isPlaying());
    EXPECT_EQ(LiveAudioFileReader::openedOnThisThreadCount(), openedBefore) << "the press itself opened a file";

    std::size_t mostOpen = 0;
    std::vector<float> output;
    // Twelve half seconds play 6 s, during which clips keep beginning and ending.
    for (int step = 0; step < 12; ++step) {
        const std::vector<float> part = rig.render(rate / 2);
        output.insert(output.end(), part.begin(), part.end());
        // Sampled after each half second, which gives the decoders several chances to hold too
        // many files.
        mostOpen = std::max(mostOpen, LiveAudioFileReader::openCount());
        EXPECT_LE(processThreadCount(), threadsBefore + 6);
    }
    EXPECT_LE(rig.engine.decoderThreadCount(), 4u);
    // The lookahead's worth of clips at most, not the project's.
    EXPECT_LE(mostOpen, 24u);
    // And every clip starts on its frame.
    std::size_t mismatches = 0;
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(5.5 * rate); ++frame) {
        // Finds the clip by division, 24000 frames each. Frame 30000 is in clip 1, 6000 frames in,
        // and so expects source frame 24000 + 6000.
        const std::size_t clip = frame / (rate / 2);
        const auto sourceFrame =
            static_cast<std::size_t>(std::llround(std::fmod(clip * 0.5, 9.5) * rate)) + frame % (rate / 2);
        mismatches += output[(leadFrames + frame) * 2] != source.at(sourceFrame, 0) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u);

    // A seek far into the project is as quick.
    const auto seeked = std::chrono::steady_clock::now();
    // The middle of clip 280, which runs from 140.0 to 140.5 s.
    rig.engine.play(project, 140.25);
    EXPECT_LT(std::chrono::steady_clock::now() - seeked, 250ms);
    rig.engine.stopPlayback();
    // The stopped playback's files close on the pool's threads, as late as a busy machine runs them.
    for (int attempt = 0; attempt < 2000 && LiveAudioFileReader::openCount() > 0; ++attempt) std::this_thread::sleep_for(5ms);
    // The count covers the whole process, so it has to be back at zero for the check after
    // quitting to mean anything.
    ASSERT_EQ(LiveAudioFileReader::openCount(), 0u);

    // Quitting while a start is being prepared ends its decoders at once.
    auto quitting = std::make_unique<Rig>();
    quitting->engine.play(project, 3.0);
    const auto quit = std::chrono::steady_clock::now();
    // Destroys the engine right after the press, while its decoders may still be opening files.
    quitting.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 1s);
    EXPECT_EQ(LiveAudioFileReader::openCount(), 0u);
}

// Looks for files or decoders that pile up from pass to pass, which a single pass could not show.
TEST(SorvikAudioEngine, LoopPassesLetGoOfEverythingOnceTheyAreNoLongerHeard) {
    // Three tracks (WAV at 48 kHz, MP3 and WAV at 44.1 kHz) and an effect on the master, looped:
    // every pass holds the files, decoders and buffers the first one held, no more.
    const auto folder = sorvik::test::makeTemporaryDirectory("live-loop-memory");
    const Source voice = makeSource(folder, "voice.wav", 2.0, 2, 32);
    const std::string music = (folder / "music.mp3").string();
    audio_test::ffmpegEncode(makeSource(folder, "music-source.wav", 2.0, 2, 33).path, music,
                             {"-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k"});
    const std::string bed = (folder / "bed.wav").string();
    sorvik::test::writeFloatWAV(bed, sorvik::test::testSignal(44100 * 2, 1, 34, 44100), 1, 44100);
    const SorvikProject project =
        projectOf({trackOf({clipOf(voice.path, 0, 0.3, 0), clipOf(voice.path, 1, 0.3, 0.35)}),
                   trackOf({clipOf(music, 0.2, 0.6, 0)}), trackOf({clipOf(bed, 0, 0.25, 0.1), clipOf(bed, 1, 0.2, 0.4)})});
    // Leaves the audio as it is; it is there so that the looped graph contains a hosted effect.
    struct PassThrough final : LiveEffectProcessor {
        void process(float*, float*, std::size_t) noexcept override {}
    };
    auto executor = std::make_shared<ZarnManualExecutor>();
    const auto previousExecutor = ZarnMainExecutor::setShared(executor);
    {
        Rig rig;
        // Replaces the real plug-in host, so the test needs no installed plug-in.
        rig.engine.setEffectFactory([](const AUv3EffectInfo&, double, std::size_t) { return std::make_shared<PassThrough>(); });
        bool loaded = false;
        rig.engine.loadMasterAUv3Effect(AUv3EffectInfo{AUv3EffectInfo::identifier(1635083896, 9, 1), "Through", "Tests",
                                                       "1", 1635083896, 9, 1, false},
                                        [&](std::exception_ptr) { loaded = true; });
        // The load reports back through the main executor, so the test has to run that executor
        // itself until the callback has been called.
        for (int attempt = 0; attempt < 5000 && !loaded; ++attempt) {
            executor->runPending();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(loaded);
        rig.engine.play(project, 0);
        // What is held once a pass has been heard for a while and the one before let go.
        const auto settled = [&](std::size_t bound) {
            // Waits until at most the given number of decoder jobs is left, but no longer than 500
            // rounds of 1 ms, and then returns the counts whatever they are. The checks that
            // follow do the judging.
            for (int attempt = 0; attempt < 500 && rig.engine.liveDecoderCount() > bound; ++attempt) {
                std::this_thread::sleep_for(1ms);
            }
            return std::pair(rig.engine.liveDecoderCount(), LiveAudioFileReader::openCount());
        };
        std::vector<std::pair<std::size_t, std::size_t>> held;
        double previous = 0;
        while (held.size() < 30) {
            rig.engine.updateLoop(project, true);
            ASSERT_TRUE(rig.engine.waitForBufferedAudio(5s));
            rig.device->render(800);
            const double position = rig.engine.currentPlaybackTime();
            // True once in each pass, as the position crosses 0.45 s. By then all five clips have
            // begun, the last at 0.4 s, and the pass ends at 0.65 s.
            if (position > 0.45 && previous <= 0.45) {
                // The first two passes use a bound of 0 and so get the full waiting time to
                // settle; later ones wait until they are down to what the second pass held.
                held.push_back(settled(held.size() < 2 ? 0 : held[1].first));
            }
            previous = position;
        }
        // The first pass was started by play; from the second on each starts as a loop's pass.
        for (std::size_t pass = 2; pass < held.size(); ++pass) {
            EXPECT_LE(held[pass].first, held[1].first) << "decoder jobs in pass " << pass + 1;
            EXPECT_LE(held[pass].second, held[1].second) << "open files in pass " << pass + 1;
        }
        // This pass's five segments and the next pass's, prepared ahead.
        EXPECT_LE(held[1].first, 10u);
        rig.engine.stopPlayback();
        // The device takes the stop at its next block; the graph it leaves is freed after it.
        rig.device->render(256);
        rig.engine.currentMeters();
        // After the stop no decoder job may remain, and the next check asks the same of the open
        // files.
        EXPECT_EQ(settled(0).first, 0u);
        EXPECT_EQ(LiveAudioFileReader::openCount(), 0u);
    }
    ZarnMainExecutor::setShared(previousExecutor);
}

// One thread renders ten minutes of audio while this one changes almost everything it can. The
// numbers checked are few; the point is to run these paths side by side so that a thread sanitizer
// can see conflicting accesses.
TEST(AudioEngineThreadSanitizerStress, TenMinutesOfRenderingWhileTheMainThreadPlaysMixesAndReadsMeters) {
    const auto folder = sorvik::test::makeTemporaryDirectory("live-stress");
    const Source first = makeSource(folder, "first.wav", 8.0, 2, 9);
    const Source second = makeSource(folder, "second.wav", 6.0, 1, 10);
    std::vector<AudioClip> clipsA;
    std::vector<AudioClip> clipsB;
    // 75 rounds of 8 s fill the 600 s, with the second track's clips starting 1 s into each round.
    for (int index = 0; index < 75; ++index) {
        clipsA.push_back(clipOf(first.path, 0.5, 7.5, index * 8.0, -3));
        clipsB.push_back(clipOf(second.path, 0.0, 6.0, index * 8.0 + 1.0));
    }
    AudioTrack trackA = trackOf(clipsA, 0.9, -0.2);
    AudioTrack trackB = trackOf(clipsB, 1.1, 0.3);
    MasteringChainSettings mastering = MasteringChainSettings::bypass();
    mastering.eqEnabled = true;
    mastering.limiterEnabled = true;
    mastering.eqBands = SorvikEQBand::flatBands();
    mastering.eqBands[4] = SorvikEQBand(4, 500, 4, 1.2);

    auto clock = std::make_shared<ManualAudioClock>();
    auto device = std::shared_ptr<NullAudioDevice>(NullAudioDevice::manual({{rate, 2}, {rate, 1}, 512}, clock));
    // Effect loads complete on the main executor, which this thread runs.
    auto executor = std::make_shared<ZarnManualExecutor>();
    const auto previousExecutor = ZarnMainExecutor::setShared(executor);
    const auto effects = AUv3PluginScanner::scanInstalledEffects();
    // Found by name among the installed effects; where it is absent, the hosting step below is
    // skipped.
    const auto delay = std::find_if(effects.begin(), effects.end(), [](const auto& info) { return info.name == "MDA Delay"; });
    SorvikAudioEngine engine(device);
    engine.play(projectOf({trackA, trackB}, mastering), 0);

    const SorvikProject looped = projectOf({trackA, trackB}, mastering);
    constexpr std::size_t totalFrames = 600 * rate;
    // The one variable of the test that both threads use, hence atomic: the audio thread counts up
    // and this one reads it to pace its work and choose positions.
    std::atomic<std::size_t> rendered{0};
    std::jthread audio([&] {
        while (rendered.load() < totalFrames) {
            // Renders as fast as it can and does not wait for decoders, so blocks may come before
            // their audio is ready.
            device->render(4096);
            rendered.fetch_add(4096);
        }
    });
    int iteration = 0;
    // Starts at a very low level, so the final check passes only if the meters really rose.
    double loudest = -70;
    while (rendered.load() < totalFrames) {
        const AudioMeterSnapshot meters = engine.currentMeters();
        loudest = std::max(loudest, meters.shortTermLUFS);
        ++iteration;
        // The intervals differ so that the actions meet in changing combinations; at iteration
        // 3600, for example, a seek is followed at once by a stop and a new start.
        if (iteration % 50 == 0) {
            trackB.isMuted = !trackB.isMuted;
            engine.updateTrackMix(projectOf({trackA, trackB}, mastering));
        }
        if (iteration % 170 == 0) {
            // Alternates between -4 and 4 dB, beginning with -4 at iteration 170, so each update
            // really changes the filter.
            mastering.eqBands[4] = SorvikEQBand(4, 500, (iteration / 170) % 2 ? -4 : 4, 1.2);
            engine.updateMastering(mastering);
        }
        if (iteration % 400 == 0) {
            // Rendered frames divided by the rate give a position that moves forward with the
            // audio, so the seeks spread over the whole project.
            engine.play(projectOf({trackA, trackB}, mastering), static_cast<double>(rendered.load()) / rate);
        }
        if (iteration % 900 == 0) {
            engine.stopPlayback();
            engine.play(projectOf({trackA, trackB}, mastering), static_cast<double>(rendered.load()) / rate);
        }
        if (iteration % 1300 == 0 && delay != effects.end()) {
            // Alternately host and remove the delay while playing, and seek once it is done.
            const bool host = (iteration / 1300) % 2 == 1;
            // The callback runs inside the executor call below, on this same thread, so it can use
            // the tracks and mastering settings without a lock.
            engine.loadMasterAUv3Effect(host ? std::optional(*delay) : std::nullopt, [&](std::exception_ptr) {
                engine.play(projectOf({trackA, trackB}, mastering), static_cast<double>(rendered.load()) / rate);
            });
        }
        // Close to the end now and then, so the loop wraps into its next pass.
        if (iteration % 2100 == 0) {
            // The last clip ends at 592 + 7.5 = 599.5 s, so the wrap comes after 2.5 s of
            // playback.
            engine.play(projectOf({trackA, trackB}, mastering), 597.0);
        }
        engine.updateLoop(looped, true);
        // Without this the effect loads would not complete, since their results are delivered
        // here.
        executor->runPending();
        std::this_thread::sleep_for(200us);
    }
    // The audio thread has to be finished before the engine is torn down, as it renders from the
    // device that the engine feeds.
    audio.join();
    EXPECT_GT(loudest, -40.0);
    engine.tearDown();
    // Put back after the teardown, so that the engine's last work still goes to the executor it
    // was using.
    ZarnMainExecutor::setShared(previousExecutor);
}
