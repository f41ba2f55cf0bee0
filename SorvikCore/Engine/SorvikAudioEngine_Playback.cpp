/*
 * Turns the project's clips into segments timed against the device clock, and derives the playhead
 * from what the device has rendered. Starting playback rebuilds the schedule from the requested
 * position: each playable clip gets a decoder stream and a segment, and the finished schedule is
 * published to the audio side in one step. From then on the two sides share the schedule's atomic
 * counters, which the position and end queries read. Clips that cannot be read or have nothing
 * left to play are left out without failing the rest.
 */
#include "SorvikCore/Engine/SorvikAudioEngine.hpp"

#include "Platform/Audio/AudioDeviceError.hpp"
#include "SorvikCore/Engine/LiveAudioFileReader.hpp"
#include "SorvikCore/Engine/LiveGraphRenderer.hpp"
#include "SorvikCore/Engine/LivePlayback.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// A segment plays at most an unsigned 32-bit count of source frames.
constexpr std::int64_t maximumSegmentFrames = 4294967295LL;
// How far ahead each segment's decoder runs.
constexpr double streamBufferSeconds = 2.0;

struct ClipTimes {
    double timelineStart;
    double duration;
    double sourceStart;
    double gainDB;
};

// The render's rule: a clip is skipped only for what cannot be played (a value that is not
// finite or beyond the checked range); negative times are floored at 0, as the mixdown does.
std::optional<ClipTimes> checkedTimes(const AudioClip& clip) {
    const auto floored = [](double seconds, std::string_view quantity) {
        return std::max(SorvikCheckedConversions::checkedOffsetSeconds(seconds, quantity), 0.0);
    };
    try {
        return ClipTimes{floored(clip.timelineStart, "timelineStart"), floored(clip.duration, "duration"),
                         floored(clip.sourceStart, "sourceStart"),
                         SorvikCheckedConversions::checkedFinite(clip.gainDB, "gainDB")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// The negated test also sends NaN to 0. The cap stays below 2^64 (about 1.845e19), because
// converting a larger double to the integer is undefined. 0.035 s gives 35,000,000 ticks.
std::uint64_t SorvikAudioEngine::secondsToHostTicks(double seconds) noexcept {
    // Host ticks are nanoseconds of the device clock (a timebase of 1/1).
    if (!(seconds > 0)) {
        return 0;
    }
    const double ticks = std::min(seconds * 1e9, 1.8e19);
    return static_cast<std::uint64_t>(std::max(ticks, 0.0));
}

void SorvikAudioEngine::play(const SorvikProject& project, double from) {
    ensureMasterGraph();
    stopAllPlayers();
    syncTrackChains(project);
    updateMastering(project.mastering);
    updateTrackMix(project);
    if (!device_->isOutputRunning()) {
        LiveGraphRenderer* renderer = renderer_.get();
        try {
            // The callback keeps a bare pointer, so the renderer must outlive the running output.
            // A later play finds the output running and skips this.
            device_->startOutput([renderer](float* samples, std::size_t frames, int channels, std::uint64_t hostTime) {
                renderer->render(samples, frames, channels, hostTime);
            });
        } catch (const AudioDeviceError& error) {
            throw SorvikAudioEngineError::engineStartFailed(error.description());
        }
    }
    const double start = std::isfinite(from) ? std::max(from, 0.0) : 0.0;
    // The lead puts the first frame slightly in the future, so decoders have a moment to fill
    // before it is due.
    const std::uint64_t hostStart = clock().nowNanoseconds() + secondsToHostTicks(startLeadSeconds);
    const double deviceRate = renderer_->sampleRate();

    auto playback = std::make_shared<LivePlayback>();
    playback->hostStartNanoseconds = hostStart;
    double scheduledEnd = start;
    bool scheduledAnything = false;
    for (const AudioTrack& track : project.tracks) {
        const auto chain = trackChains_.find(track.id);
        if (chain == trackChains_.end()) {
            continue;
        }
        LivePlayback::Track scheduledTrack;
        scheduledTrack.slot = chain->second.slot;
        for (const AudioClip& clip : track.clips) {
            const auto times = checkedTimes(clip);
            if (!times) {
                continue;
            }
            const auto [clipStart, clipDuration, sourceStart, gainDB] = *times;
            // A clip with 5 ms or less left is not worth a segment: from 9.996 s, one ending at 10
            // s is skipped.
            if (!(start + 0.005 < clipStart + clipDuration)) {
                continue;
            }
            std::unique_ptr<LiveAudioFileReader> reader;
            try {
                reader = std::make_unique<LiveAudioFileReader>(clip.sourcePath);
            } catch (const std::exception&) {
                continue;
            }
            const double sourceRate = reader->sampleRate();
            if (!(sourceRate > 0)) {
                continue;
            }
            // Starting at 13 s in a clip placed at 10 s, 8 s long, with a source start of 2 s: the
            // offset is 3 s, so reading begins 5 s into the source (frame 220500 at 44100 Hz) and
            // 5 s remain. A clip that starts later has offset 0 and keeps its full duration.
            const double offset = std::max(start - clipStart, 0.0);
            const std::int64_t firstFrame = std::llround(sourceRate * (offset + sourceStart));
            const double remaining = start >= clipStart ? clipDuration - (start - clipStart) : clipDuration;
            const std::int64_t length = reader->lengthFrames();
            // A negative length skips this check and the trim below, leaving the clip's duration
            // to set the count.
            if (length >= 0 && firstFrame >= length) {
                continue;
            }
            std::int64_t frameCount = std::llround(sourceRate * std::max(remaining, 0.01));
            if (length >= 0) {
                frameCount = std::min(length - firstFrame, frameCount);
            }
            frameCount = std::min(frameCount, maximumSegmentFrames);
            if (frameCount <= 0) {
                continue;
            }
            const double delay = std::max(clipStart - start, 0.0);
            LivePlayback::Segment segment;
            segment.delayFrames = std::llround(delay * deviceRate);
            // The count so far is in source frames, while the segment and its stream count device
            // frames: 220500 at 44100 Hz become 240000 at 48000 Hz.
            segment.frameCount = std::llround(static_cast<double>(frameCount) * deviceRate / sourceRate);
            // Each clip's own gain, for its own segment only.
            segment.gain = static_cast<float>(std::pow(10.0, gainDB / 20.0));
            auto stream = std::make_unique<LiveSegmentStream>(
                LiveSegmentStream::Request{clip.sourcePath, firstFrame, deviceRate, segment.frameCount,
                                           hostStart + secondsToHostTicks(delay), &clock()},
                std::move(reader),
                static_cast<std::size_t>(streamBufferSeconds * deviceRate));
            // The segment only borrows the stream; the playback owns it. The stream sits behind
            // its own pointer, so growth of the vector does not move it.
            segment.stream = stream.get();
            playback->streams.push_back(std::move(stream));
            scheduledTrack.segments.push_back(segment);
            // The end follows the clip's place on the timeline, even when its source runs out
            // sooner.
            scheduledEnd = std::max(scheduledEnd, clipStart + clipDuration);
        }
        if (!scheduledTrack.segments.empty()) {
            playback->tracks.push_back(std::move(scheduledTrack));
            scheduledAnything = true;
        }
    }
    if (!scheduledAnything) {
        isPlaying_ = false;
        meterBox_->resetPlaybackMeters();
        return;
    }
    playbackAnchorTimeline_ = start;
    scheduledEndTimeline_ = scheduledEnd;
    isPlaying_ = true;
    // Publishing takes no arguments, so the schedule must be in its member first.
    playback_ = std::move(playback);
    publishGraph();
}

void SorvikAudioEngine::stopPlayback() {
    stopAllPlayers();
    isPlaying_ = false;
    meterBox_->resetPlaybackMeters();
}

double SorvikAudioEngine::currentPlaybackTime() const {
    if (!isPlaying_ || !playback_) {
        return playbackAnchorTimeline_;
    }
    // The position runs from the moment the first frame is heard, which the audio thread fixes
    // when the device renders; until then it stays at the start. It never passes what the
    // device has rendered.
    const std::uint64_t heardStart = playback_->heardStartNanoseconds.load(std::memory_order_acquire);
    if (heardStart == 0) {
        return playbackAnchorTimeline_;
    }
    const std::uint64_t now = clock().nowNanoseconds();
    // The start can still lie ahead of the clock, where the unsigned subtraction would wrap to a
    // huge value.
    const double heard = now > heardStart ? static_cast<double>(now - heardStart) * 1e-9 : 0.0;
    const double rendered =
        static_cast<double>(playback_->renderedFrames.load(std::memory_order_acquire)) / renderer_->sampleRate();
    // With 2.0 s elapsed but 1.9 s rendered, the position is the anchor plus 1.9 s.
    return playbackAnchorTimeline_ + std::min(heard, rendered);
}

bool SorvikAudioEngine::hasReachedPlaybackEnd() const {
    // A schedule ending at 10 s counts as finished from 10.04 s, and only while playing.
    return isPlaying_ && scheduledEndTimeline_ + endMarginSeconds <= currentPlaybackTime();
}

bool SorvikAudioEngine::waitForBufferedAudio(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // With no playback there is nothing to wait for and the result is true. Readiness is tested
    // before the deadline, so even a zero timeout checks once.
    while (playback_) {
        const bool ready = std::all_of(playback_->streams.begin(), playback_->streams.end(),
                                       [](const auto& stream) { return stream->isPrimed(); });
        if (ready) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
