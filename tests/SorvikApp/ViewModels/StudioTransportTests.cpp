// Play, pause, stop, seek, the transport tick and microphone takes, on the null device.
#include "StudioTestRig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "Platform/Process/ZarnChildProcess.hpp"
#include "Platform/Memory/ZarnHeap.hpp"
#include "Support/FreedMemory.hpp"
#include "Support/FullDiskSink.hpp"
#include "Support/StuckDeviceOpener.hpp"
#include "Support/TestSupport.hpp"
#include "SorvikCore/Engine/Live/LiveEffectProcessor.hpp"
#include "SorvikCore/Engine/Recording/RecordingByteSink.hpp"
#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"
#include "SorvikCore/Engine/Recording/WAVRecordingFile.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

using namespace std::chrono_literals;
using sorvik::test::clipOver;
using sorvik::test::projectWithTracks;
using sorvik::test::FullDiskSink;
using sorvik::test::StudioRig;

namespace {

// A project whose length comes from a chapter, with a short clip at the start.
SorvikProject projectLasting(StudioRig& rig, double seconds) {
    // The clip covers the first second only. A project of 10 s therefore has nine seconds at its
    // end with a valid playhead but nothing to play.
    auto project = projectWithTracks({{clipOver(rig.writeTone("short.wav", 1), 1, 0)}});
    project.chapters = {ChapterMarker(ZarnUUID::random(), "End", seconds, "")};
    return project;
}

// Lets the transport run, tick by tick, until `done` holds: the take's writer is a thread of its
// own, which a loaded machine may hold back.
bool runTransportUntil(StudioRig& rig, const std::function<bool()>& done) {
    // Measured in real time, since the rig's own clock says nothing about how far another thread
    // has come. Each turn moves the transport by one tick and sleeps a millisecond so that the
    // writer gets a chance to run.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        rig.runTransport(1.0 / 60);
        std::this_thread::sleep_for(1ms);
    }
    // Asked once more after the loop, so a condition met just as the 30 s ran out still counts.
    // `done` must therefore bear being called repeatedly.
    return done();
}

std::vector<std::filesystem::path> sidecarsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    // Iterating a folder that does not exist would throw; a studio that has not recorded yet
    // simply has no sidecars.
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().string().ends_with(".take.json")) found.push_back(entry.path());
    return found;
}

// The log is shared by the whole process, so a caller that wants an exact count puts something of
// its own into the fragment, such as a random name or the rig's folder.
int loggedCount(const SorvikStudioViewModel& model, const std::string& fragment) {
    int count = 0;
    for (const auto& entry : model.logger()->recentEntries(500, ZarnLogLevel::info))
        count += entry.message.find(fragment) != std::string::npos ? 1 : 0;
    return count;
}

} // namespace

TEST(StudioTransport, PlayNeedsSomethingToPlay) {
    StudioRig rig;
    // One track without a clip: a track alone is not enough to play.
    rig.writeAutosave(projectWithTracks({{}}));
    auto& model = rig.start();
    model.play();
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_EQ(model.toastMessage.get(), "Drop an audio file or load Podcast Demo to play.");
    EXPECT_TRUE(model.toastIsError.get());
}

TEST(StudioTransport, PlayStartsAgainFromTheBeginningOnlyRightAtTheEnd) {
    struct Case {
        double playhead;
        double startsAt;
    };
    // On a timeline of 10 s, 0.02 s before the end counts as the end and starts over, while 0.04 s
    // before it does not. The limit lies between the two.
    for (const Case& play : {Case{9.98, 0}, Case{9.96, 9.96}, Case{0.5, 0.5}}) {
        SCOPED_TRACE(play.playhead);
        StudioRig rig;
        rig.writeAutosave(projectLasting(rig, 10));
        auto& model = rig.start();
        // Lets the work and short timers of opening the project finish, so that the count of
        // pending tasks at the end shows what play() left behind.
        rig.advance(1s);
        model.seek(play.playhead);
        model.play();
        EXPECT_DOUBLE_EQ(model.playheadTime.get(), play.startsAt);
        // Past the last clip the engine has nothing to play, and no timer is left ticking once
        // the quiet studio gave its memory back.
        EXPECT_EQ(model.isPlaying.get(), play.startsAt < 1);
        // The device renders nothing while the clock moves here, so a playback that started cannot
        // reach its end. Its timer is still pending afterwards, and the 9.96 s case has none.
        rig.advance(SorvikStudioViewModel::quietGiveBackDelay);
        EXPECT_EQ(rig.executor->pendingCount() > 0, model.isPlaying.get());
    }
}

// A play's decoders, a pass's lanes and the results handed back free their memory on many
// threads; the studio gives it back once it has been quiet for a moment, not at every free.
TEST(StudioTransport, WhatWasFreedGoesBackOnceTheStudioHasBeenQuietAMoment) {
    if (sorvik::test::sanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator";
    ZarnHeap::keepFreedMemoryShort();
    StudioRig rig;
    rig.writeAutosave(projectLasting(rig, 10));
    auto& model = rig.start();
    rig.advance(1s);
    model.play();
    rig.runTransport(0.5);
    model.pause();
    // As a decoding on a thread of its own leaves it.
    void* held = nullptr;
    // Joined at once, so the allocating and freeing are over before the first measurement. The
    // returned block stays allocated to keep the freed memory from going back by itself.
    std::thread([&] { held = sorvik::test::freedMebibytesBelowAHeldBlock(24); }).join();
    const long kept = sorvik::test::residentAnonymousBytes();
    // Half the delay is not yet quiet enough, so less than 8 MiB may have gone. The full delay
    // after it makes one and a half in total, by when more than 16 of the 24 MiB must be back.
    rig.advance(SorvikStudioViewModel::quietGiveBackDelay / 2);
    const long meanwhile = sorvik::test::residentAnonymousBytes();
    rig.advance(SorvikStudioViewModel::quietGiveBackDelay);
    const long quiet = sorvik::test::residentAnonymousBytes();
    // Freed after the last measurement, because releasing this block could itself return memory
    // and blur what the studio did.
    std::free(held);
    EXPECT_LT(kept - meanwhile, 8 * sorvik::test::mebibyte);
    EXPECT_GT(kept - quiet, 16 * sorvik::test::mebibyte);
}

TEST(StudioTransport, SourcesAreLearnedOnceTheProjectIsOpenSoTheFirstPlayKnowsThem) {
    StudioRig rig;
    // Begins like a WAV file but holds no valid one, so the clip over it can be put into the
    // project and fails only when it is decoded.
    sorvik::test::writeFile(rig.folder / "broken.wav", "RIFF nonsense");
    rig.writeAutosave(projectWithTracks({{clipOver(rig.folder / "broken.wav", 2, 0)}}));
    auto& model = rig.start();
    // Polls in real time for up to about five seconds, as the decoders work outside the queues
    // that the rig runs by hand. It answers false if one is still alive then.
    const auto learned = [&] {
        for (int attempt = 0; attempt < 5000 && model.audioEngine().liveDecoderCount() > 0; ++attempt)
            std::this_thread::sleep_for(1ms);
        return model.audioEngine().liveDecoderCount() == 0;
    };
    ASSERT_TRUE(learned());
    // Its only clip cannot be decoded: the first play after the launch plays nothing.
    model.play();
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_FALSE(model.audioEngine().isPlaying());
}

TEST(StudioTransport, SeekKeepsThePlayheadWithinTheTimelineAndTwoSeconds) {
    struct Case {
        double length;
        double to;
        double lands;
    };
    // The two seconds show in the 60 s project, where 100 lands on 62. The 3 s project allows 10
    // rather than 5, so a short timeline keeps a minimum range. A negative position lands on 0.
    for (const Case& seek : {Case{3, -5, 0}, Case{3, 100, 10}, Case{60, 100, 62}, Case{60, 30, 30}}) {
        SCOPED_TRACE(seek.to);
        StudioRig rig;
        rig.writeAutosave(projectLasting(rig, seek.length));
        auto& model = rig.start();
        model.seek(seek.to);
        EXPECT_DOUBLE_EQ(model.playheadTime.get(), seek.lands);
        // NaN compares false with both bounds, so an ordinary clamp would let it through to the
        // playhead.
        model.seek(std::nan(""));
        EXPECT_DOUBLE_EQ(model.playheadTime.get(), seek.lands) << "a value that is no number is ignored";
    }
}

TEST(StudioTransport, TicksFollowTheEngineAndPauseJustPastTheEnd) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 0.5);
    rig.writeAutosave(projectWithTracks({{clipOver(tone, 0.5, 0)}}));
    auto& model = rig.start();
    rig.settle();
    model.play();
    ASSERT_TRUE(model.isPlaying.get());
    // 15 ticks bring the playhead to about the middle of the 0.5 s clip. The bounds are wide
    // because the exact position depends on how the engine reports it.
    rig.runTransport(0.25);
    EXPECT_GT(model.playheadTime.get(), 0.1);
    EXPECT_LT(model.playheadTime.get(), 0.5);
    EXPECT_GT(model.meters.get().leftPeakDB, -30) << "the meters come from the engine";

    // 30 more ticks make 0.75 s in all, well past the end. The tick that finds the playhead there
    // has to pause, and the position stays at or just behind the end instead of jumping back.
    rig.runTransport(0.5);
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_GE(model.playheadTime.get(), 0.5);
    const double stoodAt = model.playheadTime.get();
    // Six more ticks would move the playhead by 0.1 s if a timer were still following the engine.
    rig.runTransport(0.1);
    EXPECT_EQ(model.playheadTime.get(), stoodAt) << "the timer is gone";
    model.play();
    EXPECT_DOUBLE_EQ(model.playheadTime.get(), 0) << "a finished playback starts from the beginning";
}

TEST(StudioTransport, LoopingRestartsAtZeroAndKeepsPlaying) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 0.3);
    rig.writeAutosave(projectWithTracks({{clipOver(tone, 0.3, 0)}}));
    auto& model = rig.start();
    model.isLooping.set(true);
    model.play();
    int restarts = 0;
    double last = 0;
    // A restart is a jump from above 0.25 to below 0.02, which ordinary ticks of 1/60 s cannot
    // make. A second of a 0.3 s loop wraps near 0.3, 0.6 and 0.9, so two restarts are certain
    // enough to demand.
    model.playheadTime.changed.connect([&](const double& time) {
        if (time < 0.02 && last > 0.25) ++restarts;
        last = time;
    });
    rig.runTransport(1.0);
    EXPECT_TRUE(model.isPlaying.get());
    EXPECT_GE(restarts, 2);
}

TEST(StudioTransport, WrapsAndSeeksPlayOnWithoutAGap) {
    struct Case {
        const char* name;
        double toneSeconds;
        bool loops;
        std::function<void(SorvikStudioViewModel&, int tick)> act; // per tick of the transport
    };
    const Case cases[] = {
        {"wraps", 0.5, true, {}},
        {"seeks", 4, false, [](SorvikStudioViewModel& model, int tick) {
             // Jumps to 3.0 at ticks 10, 50 and 90, and to 0.5 at ticks 30, 70 and 110. The 20
             // ticks after a jump last a third of a second, so playback reaches at most about 3.33
             // s and stays inside the 4 s tone.
             if (tick % 20 == 10) model.seek(tick % 40 == 10 ? 3.0 : 0.5);
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // A sound server hears each block 0.3 s after it is rendered.
        StudioRig rig(0.3);
        const auto tone = rig.writeTone("tone.wav", item.toneSeconds);
        rig.writeAutosave(projectWithTracks({{clipOver(tone, item.toneSeconds, 0)}}));
        auto& model = rig.start();
        rig.settle();
        model.isLooping.set(item.loops);
        model.play();
        std::vector<float> output;
        float quietest = 1, loudest = 0;
        for (int tick = 0; tick < 120; ++tick) {
            if (item.act) item.act(model, tick);
            const std::size_t from = output.size();
            rig.runTransport(1.0 / 60, &output);
            float peak = 0;
            // A tick's 800 frames hold about seven periods of the 440 Hz tone, so its peak has to
            // reach the full 0.25 even if a wrap or seek falls within it.
            for (std::size_t index = from; index < output.size(); ++index) peak = std::max(peak, std::fabs(output[index]));
            // The first 31 ticks, about half a second, are left out of the level check so that the
            // start of playback does not count as a quiet tick. The check for silent runs below
            // covers the whole output.
            if (tick > 30) quietest = std::min(quietest, peak), loudest = std::max(loudest, peak);
            ASSERT_TRUE(model.isPlaying.get()) << tick;
        }
        // The output is interleaved, so one frame at exactly zero, as the tone's first is, makes
        // two silent samples. Anything longer is a gap.
        const std::vector<std::size_t> runs = sorvik::test::silentRuns(output);
        EXPECT_LE(runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end()), 2u);
        EXPECT_NEAR(loudest, 0.25, 0.01);
        EXPECT_NEAR(quietest, 0.25, 0.01) << "the tone's level in every tick";
    }
}

TEST(StudioTransport, PauseKeepsThePositionAndStopReturnsToZero) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 2);
    rig.writeAutosave(projectWithTracks({{clipOver(tone, 2, 0)}}));
    auto& model = rig.start();
    model.play();
    rig.runTransport(0.5);
    model.pause();
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_GT(model.playheadTime.get(), 0.3);
    model.play();
    rig.runTransport(0.2);
    // Follows a pause and a resumed playback, so there is a position worth keeping: stop() has to
    // drop it, and the meters must not keep their last level.
    model.stop();
    EXPECT_EQ(model.playheadTime.get(), 0);
    EXPECT_EQ(model.meters.get(), AudioMeterSnapshot::silent());
}

// A sound library that never answers (its configuration a FIFO): play, takes and effects answer
// once the engine's limit has passed, do nothing and say so once; once the device opens, play plays.
TEST(StudioTransport, ADeviceThatDoesNotAnswerIsSaidOnceAndPlaysOnceItOpens) {
    StudioRig rig;
    rig.writeAutosave(projectWithTracks({{clipOver(rig.writeTone("tone.wav", 2), 2, 0)}}));
    sorvik::test::StuckDeviceOpener stuck(rig.device);
    SorvikStudioEnvironment environment = rig.environment();
    // With no ready device in the environment the model has to go through the opener, which holds
    // the rig's device back until release(). start() would pass the device directly, so the model
    // is built by hand here.
    environment.audioDevice = nullptr;
    environment.audioDeviceOpener = stuck.opener();
    environment.audioDeviceWait = 200ms;
    rig.model = std::make_unique<SorvikStudioViewModel>(*rig.store, environment);
    SorvikStudioViewModel& model = *rig.model;
    rig.settle();
    // The logger is the process's own: a repeat of the test finds the entries of the one before.
    const auto loggedNotAnswering = [&] {
        int count = 0;
        for (const auto& entry : model.logger()->recentEntries(1000, ZarnLogLevel::error))
            count += entry.message == "Nothing plays or records: The sound device does not answer." ? 1 : 0;
        return count;
    };
    // Counted before the first attempt, so that the check below looks at the difference only.
    const int loggedBefore = loggedNotAnswering();
    std::vector<std::pair<std::string, bool>> toasts;
    // The error flag is read while the message is changing, so the expected pair holds only if the
    // model sets the flag before the message.
    model.toastMessage.changed.connect([&](const std::optional<std::string>& shown) {
        if (shown) toasts.emplace_back(*shown, model.toastIsError.get());
    });

    // Play and record are each asked for twice, then an effect is chosen. All of them meet the
    // same silent device, and together they may leave one toast and one log entry.
    model.play();
    model.toggleRecording();
    rig.settle();
    model.play();
    model.toggleRecording();
    rig.settle();
    model.selectMasterAUv3Effect(AUv3EffectInfo{});
    rig.settle();
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_FALSE(model.isRecording.get());
    const std::string said = "The sound device does not answer, so nothing can play or record for now.";
    EXPECT_EQ(toasts, (std::vector<std::pair<std::string, bool>>{{said, true}}));
    EXPECT_EQ(loggedNotAnswering(), loggedBefore + 1);
    // The toast still on screen is translated when the language changes. That is a change of the
    // message too, so it becomes the second entry in `toasts`.
    model.updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::tr; });
    EXPECT_EQ(model.toastMessage.get(), "Ses aygıtı yanıt vermiyor, bu yüzden şimdilik oynatma ve kayıt yapılamıyor.");

    stuck.release();
    // The opener finishes on a thread of its own, so play is pressed again every 5 ms for up to
    // about ten seconds. None of these presses may bring up another toast.
    for (int attempt = 0; attempt < 2000 && !model.isPlaying.get(); ++attempt) {
        std::this_thread::sleep_for(5ms);
        model.play();
    }
    EXPECT_TRUE(model.isPlaying.get()) << "a press after the device opened plays";
    EXPECT_EQ(toasts.size(), 2u) << "only the message in Turkish, no other";
}

TEST(StudioRecording, ATakeIsPlacedWhereRecordingStartedOnTheArmedTrack) {
    StudioRig rig;
    // The input runs at 48 kHz.
    auto project = projectWithTracks({{}, {}}, 44100);
    project.tracks[0].isArmedForRecord = false;
    project.tracks[1].isArmedForRecord = true;
    rig.writeAutosave(project);
    auto& model = rig.start();
    model.seek(2);
    model.startRecording();
    EXPECT_FALSE(model.isRecording.get()) << "true only once the engine has started";
    rig.settle();
    EXPECT_FALSE(model.isRecording.get()) << "nor before the input delivers frames";
    EXPECT_FALSE(model.toastMessage.get());
    // One tick delivers the first 800 frames. Only this, not the engine's start in the settle()
    // above, makes the take count as recording and brings up the toast.
    rig.runTransport(1.0 / 60);
    ASSERT_TRUE(model.isRecording.get());
    EXPECT_EQ(model.toastMessage.get(), "Recording microphone at 00:02.000");
    rig.runTransport(1.0);
    EXPECT_NEAR(model.recordingElapsed.get(), 1.0, 0.05);
    // Moves the playhead in mid-take, so that placing the clip at the current position would give
    // 5 instead of 2.
    model.seek(5);

    model.stopRecording();
    EXPECT_FALSE(model.isRecording.get());
    const AudioTrack& armed = model.project.get().tracks[1];
    ASSERT_EQ(armed.clips.size(), 1u);
    const AudioClip& take = armed.clips[0];
    EXPECT_DOUBLE_EQ(take.timelineStart, 2) << "not where the playhead stood when it stopped";
    EXPECT_NEAR(take.duration, 1.0, 0.05);
    EXPECT_TRUE(take.name.starts_with("MicTake_"));
    EXPECT_TRUE(take.name.ends_with("_44100Hz")) << "the name carries the project's rate: " << take.name;
    EXPECT_EQ(AudioDSPEngine::inspectAudioFile(take.sourcePath).sampleRate, 48000) << "the file keeps the input's";
    EXPECT_EQ(model.selectedTrackID.get(), armed.id);
    EXPECT_EQ(model.selectedClipID.get(), take.id);
    // Stopping also takes the playhead to the end of the new clip, about 3 s, and away from the 5
    // s it was moved to.
    EXPECT_DOUBLE_EQ(model.playheadTime.get(), take.timelineStart + take.duration);
    EXPECT_EQ(model.undoManager().nextUndoActionName(), "Record Mic Clip");
    EXPECT_TRUE(model.toastMessage.get()->starts_with("Saved mic take ("));
    // The waveform is made by background work, so it is there only after the queues have run.
    rig.settle();
    EXPECT_TRUE(model.waveforms.get().contains(take.sourcePath));
}

TEST(StudioRecording, ALateInputIsAnnouncedOnceItsFramesFlowAndPlacedWhereThatIsHeard) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 4);
    auto project = projectWithTracks({{clipOver(tone, 4, 0)}, {}});
    project.tracks[0].isArmedForRecord = false;
    project.tracks[1].isArmedForRecord = true;
    rig.writeAutosave(project);
    auto& model = rig.start();
    model.play();
    model.startRecording();
    rig.settle();
    // A quarter second of playback during which the input delivers nothing.
    for (int tick = 0; tick < 15; ++tick) {
        // Renders without capturing: playback goes on for 15 ticks while the input stays silent,
        // which runTransport() cannot do as it always captures as well.
        rig.device->render(800);
        rig.executor->advance(SorvikStudioViewModel::transportTickInterval);
        rig.settle();
    }
    EXPECT_FALSE(model.isRecording.get()) << "not announced before frames flow";
    EXPECT_FALSE(model.toastMessage.get());
    rig.runTransport(1.0 / 60);
    ASSERT_TRUE(model.isRecording.get());
    const double announcedAt = model.playheadTime.get();
    EXPECT_GT(announcedAt, 0.2);
    rig.runTransport(0.3);
    model.stopRecording();

    const auto& clips = model.project.get().tracks[1].clips;
    ASSERT_EQ(clips.size(), 1u);
    // The tolerance is a little more than one tick of 1/60 s. A take placed where record was
    // pressed would start near 0 and miss it by more than 0.2 s.
    EXPECT_NEAR(clips[0].timelineStart, announcedAt, 0.02) << "where the take's first frame was heard";
    EXPECT_NEAR(clips[0].duration, 0.3, 0.02) << "the take holds nothing from before its first frame";
}

TEST(StudioRecording, TakesNeverShareANameAndATrackIsMadeWhenThereIsNone) {
    StudioRig rig;
    rig.writeAutosave(projectWithTracks({}));
    auto& model = rig.start();
    for (int take = 0; take < 2; ++take) {
        model.startRecording();
        // Pressed again before settle() has let the first start through. If both were accepted,
        // there would be more than one clip per round.
        model.startRecording();
        rig.settle();
        rig.runTransport(0.2);
        model.stopRecording();
    }
    // The first take has to make the track and the second has to reuse it. The two takes follow
    // each other at once, so names built from the time of day alone could be the same.
    ASSERT_EQ(model.project.get().tracks.size(), 1u);
    const auto& clips = model.project.get().tracks[0].clips;
    ASSERT_EQ(clips.size(), 2u) << "a second start while one waits is ignored";
    EXPECT_NE(clips[0].sourcePath, clips[1].sourcePath);
}

TEST(StudioRecording, ATooShortTakeAndAFailedStartAreReported) {
    StudioRig rig;
    auto& model = rig.start();
    model.startRecording();
    rig.settle();
    // One tick is 800 frames, about 0.017 s, which is under the shortest length that is kept.
    rig.runTransport(1.0 / 60);
    model.stopRecording();
    EXPECT_EQ(model.toastMessage.get(), "Recording stopped (too short to keep).");
    EXPECT_TRUE(model.project.get().tracks[0].clips.empty());

    // Applies to the next start only, so the attempt further down begins normally and fails for a
    // different reason.
    rig.device->failNextInputStart("no capture device");
    model.startRecording();
    rig.settle();
    EXPECT_FALSE(model.isRecording.get());
    EXPECT_TRUE(model.toastIsError.get());
    bool logged = false;
    for (const auto& entry : model.logger()->recentEntries(20, ZarnLogLevel::error))
        logged = logged || entry.message.starts_with("Mic recording failed: ");
    EXPECT_TRUE(logged);

    // An input that starts but never delivers a frame is given up after five seconds. (The take
    // too short to keep stays in Recordings; no clip refers to it.)
    std::set<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(rig.store->recordingsDirectory()))
        before.insert(entry.path());
    model.startRecording();
    rig.settle();
    // 310 ticks are a little over five seconds on the rig's clock. The device renders but captures
    // nothing, so the limit for the first frame runs out.
    for (int tick = 0; tick < 5 * 60 + 10; ++tick) {
        rig.device->render(800);
        rig.executor->advance(SorvikStudioViewModel::transportTickInterval);
        rig.settle();
    }
    EXPECT_FALSE(model.isRecording.get());
    EXPECT_TRUE(model.toastIsError.get());
    EXPECT_EQ(model.toastMessage.get(), "No active microphone audio input device detected.");
    EXPECT_FALSE(model.audioEngine().isRecording());
    for (const auto& entry : std::filesystem::directory_iterator(rig.store->recordingsDirectory()))
        EXPECT_TRUE(before.contains(entry.path())) << "the empty take is removed: " << entry.path();
}

TEST(StudioRecording, StopEndsPlaybackOnlyAndTheTakeGoesOn) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 3);
    rig.writeAutosave(projectWithTracks({{clipOver(tone, 3, 0)}}));
    auto& model = rig.start();
    model.play();
    model.startRecording();
    rig.settle();
    rig.runTransport(0.2);
    model.stop();
    EXPECT_FALSE(model.isPlaying.get());
    EXPECT_TRUE(model.isRecording.get());
    // Playback and recording are followed by the same tick. If stop() cancelled it, the elapsed
    // time would stand still from here on.
    const double elapsed = model.recordingElapsed.get();
    rig.runTransport(0.2);
    EXPECT_GT(model.recordingElapsed.get(), elapsed) << "the timer still runs";
}

TEST(StudioRecording, TheRecordingsFolderMustBeAPathTheProjectCanStore) {
    StudioRig rig;
    // The byte FF cannot occur in UTF-8. The store is replaced before start() because the model is
    // built on a reference to it. In the message the byte appears as the replacement character, EF
    // BF BD.
    rig.store = std::make_unique<SorvikProjectStore>(rig.folder / "St\xFFre");
    auto& model = rig.start();
    model.startRecording();
    rig.settle();
    EXPECT_FALSE(model.isRecording.get());
    EXPECT_TRUE(model.toastIsError.get());
    EXPECT_EQ(model.toastMessage.get(), "Cannot record into " + (rig.folder / "St\xEF\xBF\xBDre" / "Recordings").string() +
                                            ": the project can only store file paths in UTF-8.");
    // The path is refused before anything is created, so not even an empty folder is left behind.
    EXPECT_FALSE(std::filesystem::exists(rig.store->recordingsDirectory()));
}

// Run as a child process by the test below: records on the armed track and is killed mid-take.
TEST(StudioRecordingCrashChild, RecordsUntilKilled) {
    const char* home = std::getenv("SORVIK_STUDIO_CRASH_HOME");
    if (!home) GTEST_SKIP() << "only runs as the child of AKilledTakeIsPlacedAtTheNextStart";
    StudioRig rig{std::filesystem::path(home)};
    auto& model = rig.start();
    rig.settle();
    model.seek(3);
    model.startRecording();
    rig.settle();
    rig.runTransport(1.0 / 60);
    // An ordinary exit with a code of its own: the parent expects death by signal, so it fails and
    // prints 3 instead of waiting for a take that did not begin.
    if (!model.isRecording.get()) std::_Exit(3);
    // 7.3 s of input; the take's header was last rewritten at 6 s.
    for (int step = 0; step < 73; ++step) {
        // 73 steps of 4800 frames make 7.3 s at 48 kHz. The short sleeps let the take's writer
        // thread keep up, as no transport tick runs here.
        rig.device->capture(4800);
        std::this_thread::sleep_for(2ms);
    }
    // Gives the writer time to bring the last frames to disk, because the parent checks the length
    // to within 0.005 s.
    std::this_thread::sleep_for(300ms);
    // SIGKILL cannot be caught, so no destructor runs and nothing stops the take or places it.
    std::raise(SIGKILL);
}

TEST(StudioRecording, AKilledTakeIsPlacedAtTheNextStartWhereItWasRecordedOnce) {
    const auto home = sorvik::test::makeTemporaryDirectory("crash");
    auto project = projectWithTracks({{}, {}});
    project.tracks[0].isArmedForRecord = false;
    project.tracks[1].isArmedForRecord = true;
    // A temporary rig that is gone at the end of the line: it leaves the project in `home` and
    // gives the shared executor back before the child starts.
    StudioRig(home).writeAutosave(project);

    // Runs this same test program again with a filter for the child test. The environment variable
    // both allows that test to run and tells it which folder to use.
    auto child = ZarnChildProcess::prepare({std::filesystem::read_symlink("/proc/self/exe"),
                                            {"--gtest_filter=StudioRecordingCrashChild.RecordsUntilKilled"},
                                            std::nullopt,
                                            std::map<std::string, std::string>{{"SORVIK_STUDIO_CRASH_HOME", home.string()}}});
    ASSERT_TRUE(child->launch());
    // Reads and drops the child's output until it ends, then answers how it ended. The rig below
    // must not open the folder before that.
    const ZarnTerminationStatus ended = child->pump([](ZarnChildStream, std::span<const char>) {});
    ASSERT_FALSE(ended.exitedNormally) << "exit status " << ended.code;
    EXPECT_EQ(ended.code, SIGKILL);

    StudioRig rig(home);
    EXPECT_TRUE(rig.store->loadProject().tracks[1].clips.empty()) << "the crash came before the take was placed";
    auto& model = rig.start();
    const auto& armed = model.project.get().tracks[1];
    ASSERT_EQ(armed.clips.size(), 1u);
    const AudioClip& take = armed.clips[0];
    EXPECT_DOUBLE_EQ(take.timelineStart, 3);
    // The first tick's 800 frames and 7.3 s after them.
    EXPECT_NEAR(take.duration, 7.3 + 800.0 / 48000, 0.005) << "every frame on disk, not only up to the header's last rewrite";
    EXPECT_EQ(std::filesystem::path(take.sourcePath).parent_path(), rig.store->recordingsDirectory());
    EXPECT_EQ(model.toastMessage.get(), "Placed the interrupted mic take " + take.name + " where it was recorded.");
    bool logged = false;
    for (const auto& entry : model.logger()->recentEntries(20, ZarnLogLevel::info))
        logged = logged || (entry.message.starts_with("Interrupted mic take " + take.name + ".wav (") &&
                            entry.message.find("s) placed on Track 2 at ") != std::string::npos);
    EXPECT_TRUE(logged);
    // Compared before any settle(), so the save cannot be left to queued work: another crash right
    // after the start must not lose the clip again.
    EXPECT_EQ(rig.store->loadProject().toJSON(), model.project.get().toJSON()) << "saved at once";
    EXPECT_FALSE(SorvikTakeSidecar::read(take.sourcePath)) << "its sidecar is gone once the take is saved";
    rig.settle();

    // The next start finds nothing left to place.
    rig.model.reset();
    auto& again = rig.start();
    EXPECT_EQ(again.project.get().tracks[1].clips.size(), 1u);
    EXPECT_FALSE(again.toastMessage.get());
}

TEST(StudioRecording, ATakeKilledBeforeItsFirstHeaderUpdateIsPlacedAndTheProjectRenders) {
    StudioRig rig;
    const auto tone = rig.writeTone("tone.wav", 2);
    const auto project = projectWithTracks({{clipOver(tone, 2, 0)}, {}});
    rig.writeAutosave(project);
    // As a kill 0.3 s into the take leaves it: sizes 0 in the header, the frames after it.
    ZarnPaths::ensureDirectory(rig.store->recordingsDirectory());
    const auto killed = rig.store->recordingsDirectory() / "MicTake_killed_48000Hz.wav";
    {
        WAVRecordingFile file(RecordingByteSink::createFile(killed), 48000, 1);
        const std::vector<float> voice(14400, 0.25f);
        file.appendFrames(voice.data(), voice.size());
    }
    // The sidecar carries the track, the start on the timeline and the rate. The clip's start of
    // 1.0 and its place on the second track can come only from here.
    SorvikTakeSidecar{project.tracks[1].id, 1.0, 48000}.write(killed);
    // Cut short in its last frame, so nothing would place a partial frame either.
    const auto empty = rig.store->recordingsDirectory() / "MicTake_empty_48000Hz.wav";
    // The temporary is destroyed at once, so this file holds a header and no frame.
    WAVRecordingFile(RecordingByteSink::createFile(empty), 48000, 1);
    SorvikTakeSidecar{project.tracks[1].id, 4.0, 48000}.write(empty);

    auto& model = rig.start();
    const auto& clips = model.project.get().tracks[1].clips;
    ASSERT_EQ(clips.size(), 1u) << "the take with no whole frame is not placed";
    EXPECT_EQ(clips[0].sourcePath, killed.string());
    EXPECT_DOUBLE_EQ(clips[0].timelineStart, 1.0);
    EXPECT_NEAR(clips[0].duration, 0.3, 1e-6);
    EXPECT_FALSE(std::filesystem::exists(empty)) << "it holds nothing and goes with its sidecar";

    std::vector<std::string> missing;
    StereoPCMBuffer mix;
    ASSERT_NO_THROW(mix = SorvikExportEngine::renderTimelineToBuffer(model.project.get(), std::nullopt, false, &missing));
    EXPECT_TRUE(missing.empty());
    // The take sounds over the tone from 1.0 s to 1.3 s.
    const StereoPCMBuffer without = SorvikExportEngine::renderTimelineToBuffer(project, std::nullopt, false);
    const auto at = [&](const StereoPCMBuffer& buffer, double seconds) {
        return buffer.left[static_cast<std::size_t>(seconds * buffer.sampleRate)];
    };
    // 1.15 s is in the middle of the take, whose samples are a constant 0.25; 0.1 leaves room for
    // gain and panning. At 1.5 s the take is over and both mixes must agree.
    EXPECT_GT(at(mix, 1.15) - at(without, 1.15), 0.1f);
    EXPECT_FLOAT_EQ(at(mix, 1.5), at(without, 1.5));
}

TEST(StudioRecording, ADiskThatFillsEndsTheTakeAtOnceAndSaysHowMuchWasKept) {
    struct Case {
        ZarnLanguage language;
        std::uint64_t budget; // bytes the disk takes
        std::string english, turkish; // the toast, "%" standing for the kept take's length
    };
    const std::uint64_t header = WAVRecordingFile::headerSize;
    const Case cases[] = {
        {ZarnLanguage::en, header + 19200 * 3, "The disk is full, so recording stopped: saved mic take (%) to Track 1", ""},
        {ZarnLanguage::tr, header + 19200 * 3, "", "Disk dolduğu için kayıt durdu: mikrofon kaydı (%) Track 1 kanalına eklendi"},
        {ZarnLanguage::en, header, "The disk is full, so recording stopped: nothing of the take could be saved.", ""},
        {ZarnLanguage::tr, header, "", "Disk dolduğu için kayıt durdu: kayıttan hiçbir şey kaydedilemedi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english + c.turkish);
        StudioRig rig;
        auto project = projectWithTracks({{}});
        project.tracks[0].name = "Track 1";
        rig.writeAutosave(project);
        auto& model = rig.start();
        model.updateSettings([&](SorvikAppSettings& settings) { settings.language = c.language; });
        // Set before recording starts, so that the take's file is opened through it. The real file
        // is wrapped, which leaves what fitted into the budget on disk to be read back.
        model.audioEngine().setRecordingSinkFactory([budget = c.budget](const std::filesystem::path& path) {
            return std::make_unique<FullDiskSink>(RecordingByteSink::createFile(path), budget);
        });
        model.startRecording();
        rig.settle();
        ASSERT_TRUE(model.audioEngine().isRecording());
        // Nobody presses R: the first failed write ends the take.
        ASSERT_TRUE(runTransportUntil(rig, [&] { return !model.audioEngine().isRecording(); }));
        EXPECT_FALSE(model.isRecording.get());
        EXPECT_TRUE(model.toastIsError.get());
        const auto& clips = model.project.get().tracks[0].clips;
        std::string expected = c.language == ZarnLanguage::en ? c.english : c.turkish;
        if (c.budget > header) {
            ASSERT_EQ(clips.size(), 1u) << "what reached the disk is placed";
            EXPECT_GT(clips[0].duration, 0.3);
            EXPECT_LE(clips[0].duration, 0.4);
            // The file's own header has to agree with the clip, so it must be brought up to date
            // even though the disk is full.
            EXPECT_NEAR(AudioDSPEngine::inspectAudioFile(clips[0].sourcePath).duration, clips[0].duration, 1e-6);
            // The length depends on how much the writer got to disk, so the expected text takes it
            // from the clip, with one decimal.
            expected.replace(expected.find('%'), 1, ZarnNumberFormat::fixed(clips[0].duration, 1) + "s");
            EXPECT_EQ(rig.store->loadProject().tracks[0].clips.size(), 1u) << "and saved";
        } else {
            EXPECT_TRUE(clips.empty());
        }
        EXPECT_EQ(model.toastMessage.get(), expected);
        EXPECT_TRUE(sidecarsIn(rig.store->recordingsDirectory()).empty());
    }
    // The language belongs to the process and outlives the rig, so the Turkish of the last case
    // would reach whatever runs next.
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}

TEST(StudioRecording, ATakeStoppedBeforeItsAnnouncementEndsLikeAnyOtherAndNothingIsLeftToPlace) {
    enum class Stop { press, toggle, quit }; // R, a second sorvik://record, or quitting
    struct Case {
        const char* name;
        std::size_t frames; // captured before the tick that would announce them
        Stop stop;
        bool placed;
    };
    const Case cases[] = {
        {"R after one buffer", 800, Stop::press, false},
        {"R after three buffers", 2400, Stop::press, true},
        {"a second toggle", 2400, Stop::toggle, true},
        {"quitting", 2400, Stop::quit, true},
        {"quitting after one buffer", 800, Stop::quit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        rig.writeAutosave(projectWithTracks({{}}));
        auto& model = rig.start();
        model.seek(1.5);
        model.toggleRecording();
        rig.settle();
        ASSERT_TRUE(model.audioEngine().isRecording());
        // Captured straight from the device without a tick, so the engine already holds frames
        // while the model has not yet announced the take.
        rig.device->capture(c.frames);
        if (c.stop == Stop::press) model.stopRecording();
        else if (c.stop == Stop::toggle) model.toggleRecording();
        else model.prepareForTermination();
        EXPECT_FALSE(model.isRecording.get());
        EXPECT_FALSE(model.audioEngine().isRecording());
        const auto& clips = model.project.get().tracks[0].clips;
        ASSERT_EQ(clips.size(), c.placed ? 1u : 0u);
        if (c.placed) {
            EXPECT_DOUBLE_EQ(clips[0].timelineStart, 1.5);
            EXPECT_EQ(rig.store->loadProject().tracks[0].clips.size(), 1u);
        } else if (c.stop != Stop::quit) {
            EXPECT_EQ(model.toastMessage.get(), "Recording stopped (too short to keep).");
        }
        EXPECT_TRUE(sidecarsIn(rig.store->recordingsDirectory()).empty());

        // The next start places nothing it was not told to.
        rig.model.reset();
        // Runs what the old model left in the queues, so that it cannot mix with the work of the
        // next start.
        rig.settle();
        auto& again = rig.start();
        // The same count as before the restart: a kept take is neither lost nor placed a second
        // time from a leftover sidecar.
        EXPECT_EQ(again.project.get().tracks[0].clips.size(), c.placed ? 1u : 0u);
        EXPECT_FALSE(again.toastMessage.get());
    }
}

TEST(StudioRecording, ATakeWithNoFrameIsRemovedWithItsSidecarAndToldOfOnce) {
    StudioRig rig;
    rig.writeAutosave(projectWithTracks({{}}));
    ZarnPaths::ensureDirectory(rig.store->recordingsDirectory());
    // Killed before its first frame: the studio's own header alone, or with part of one frame.
    // Names of their own: the log outlives the test.
    const std::string unique = ZarnUUID::random().string();
    const auto empty = rig.store->recordingsDirectory() / ("MicTake_unborn_" + unique + "_48000Hz.wav");
    const auto partial = rig.store->recordingsDirectory() / ("MicTake_halfframe_" + unique + "_48000Hz.wav");
    WAVRecordingFile(RecordingByteSink::createFile(empty), 48000, 1);
    WAVRecordingFile(RecordingByteSink::createFile(partial), 48000, 1);
    {
        // Appends two bytes behind the header, less than one whole frame, so there is sound data
        // in the file but nothing that could be played.
        std::ofstream bytes(partial, std::ios::app | std::ios::binary);
        bytes << "\x01\x02";
    }
    for (const auto& take : {empty, partial}) SorvikTakeSidecar{std::nullopt, 2.0, 48000}.write(take);

    // The first start removes both takes and logs it, the second finds nothing. The log spans
    // both, so a count that is still 1 after the second start shows that nothing was told again.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        rig.model.reset();
        auto& model = rig.start();
        EXPECT_TRUE(model.project.get().tracks[0].clips.empty());
        EXPECT_FALSE(model.toastMessage.get());
        for (const auto& take : {empty, partial}) {
            EXPECT_FALSE(std::filesystem::exists(take));
            EXPECT_FALSE(std::filesystem::exists(SorvikTakeSidecar::url(take)));
            const std::string name = take.filename().string();
            EXPECT_EQ(loggedCount(model, "Interrupted mic take " + name + " held no audio; removed"), 1);
            EXPECT_EQ(loggedCount(model, "Interrupted mic take " + name + " unreadable"), 0);
        }
    }
}

TEST(StudioRecording, AProjectWhoseStoredRateTheStoreCannotNameStillRecords) {
    // Read as stored; the take is then named after the input's rate.
    for (const double rate : {0.0, -44100.0, 0.5, 1.0e12, 44100.0}) {
        SCOPED_TRACE(rate);
        StudioRig rig;
        rig.writeAutosave(projectWithTracks({{}}, rate));
        auto& model = rig.start();
        // Makes sure that loading did not repair the rate, as the cases would otherwise all test a
        // usable one.
        ASSERT_EQ(model.project.get().sampleRate, rate);
        model.startRecording();
        rig.settle();
        rig.runTransport(0.5);
        ASSERT_TRUE(model.isRecording.get()) << model.toastMessage.get().value_or("");
        model.stopRecording();
        const auto& clips = model.project.get().tracks[0].clips;
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_TRUE(clips[0].name.ends_with(rate == 44100 ? "_44100Hz" : "_48000Hz")) << clips[0].name;
    }
}

TEST(StudioRecording, ASidecarThatCannotBeWrittenIsToldOncePerTake) {
    StudioRig rig;
    rig.writeAutosave(projectWithTracks({{}}));
    auto& model = rig.start();
    // A folder where the take's sidecar goes: every write of it fails, the take does not.
    model.audioEngine().setRecordingSinkFactory([](const std::filesystem::path& path) {
        // A folder at the sidecar's path cannot be opened as a file to write. It is made each time
        // a take's file is created, so the second take meets the same obstacle.
        std::filesystem::create_directory(SorvikTakeSidecar::url(path));
        return RecordingByteSink::createFile(path);
    });
    const std::string english = "This take records without crash recovery: its placement file could not be written.";
    const std::string turkish = "Bu kayıt çökme kurtarması olmadan sürüyor: yerleşim dosyası yazılamadı.";
    // The rig's own folder in the reason: the log outlives the test.
    const std::string logged =
        "Mic take placement not saved beside it: Could not write \"" + rig.store->recordingsDirectory().string();
    int told = 0;
    model.toastMessage.changed.connect([&](const std::optional<std::string>& message) {
        // Counts how often the message is set, not what is shown at the end, so a repeat of the
        // same text during a take would be noticed.
        told += message == english || message == turkish ? 1 : 0;
    });
    for (const ZarnLanguage language : {ZarnLanguage::en, ZarnLanguage::tr}) {
        SCOPED_TRACE(language == ZarnLanguage::en ? "en" : "tr");
        model.updateSettings([&](SorvikAppSettings& settings) { settings.language = language; });
        // Reset after the language change, because a toast still showing from the first take may
        // be set again in the new language and would be counted for the second.
        told = 0;
        model.startRecording();
        rig.settle();
        // The failure shows up in real time, so the transport runs until the message arrives
        // instead of for a fixed number of ticks.
        ASSERT_TRUE(runTransportUntil(rig, [&] { return told > 0; }));
        EXPECT_EQ(model.toastMessage.get(), language == ZarnLanguage::en ? english : turkish);
        EXPECT_TRUE(model.toastIsError.get());
        EXPECT_TRUE(model.isRecording.get()) << "the take goes on";
        // Another 30 ticks of recording, and then the stop, give the studio the chance to repeat
        // itself; the count has to stay at one.
        rig.runTransport(0.5);
        EXPECT_EQ(told, 1);
        model.stopRecording();
        EXPECT_EQ(told, 1);
    }
    // Two takes, one in each language, give two entries. Both are kept as clips, since a missing
    // sidecar costs only the recovery after a crash.
    EXPECT_EQ(loggedCount(model, logged), 2) << "once per take";
    EXPECT_EQ(model.project.get().tracks[0].clips.size(), 2u);
    ZarnLanguage::setCurrent(ZarnLanguage::en);
}
