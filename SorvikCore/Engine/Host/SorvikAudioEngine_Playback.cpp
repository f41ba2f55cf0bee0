/*
 * Turns a project and a start time into scheduled segment streams, hands them to the renderer and
 * reports which playback is heard and where. play and updateLoop both go through schedulePlayback,
 * which places segments from what the source catalog knows and leaves the ends of unknown sources
 * open. settlePlaybacks closes those ends later and moves a started next pass into playback_.
 * Positions come from values the audio thread stores in each playback, so they follow the device
 * and not the moment of the call.
 */
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"

#include "Platform/Audio/AudioDeviceError.hpp"
#include "SorvikCore/Engine/Live/LiveDecoderPool.hpp"
#include "SorvikCore/Engine/Live/LiveSourceCatalog.hpp"
#include "SorvikCore/Engine/Live/LiveSourceProbe.hpp"
#include "SorvikCore/Engine/Live/LiveGraphRenderer.hpp"
#include "SorvikCore/Engine/Live/LivePlayback.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <algorithm>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// How far ahead each segment's decoder runs.
constexpr double streamBufferSeconds = 2.0;

// The three times are finite and at least 0 by the time they are here, so the scheduling
// arithmetic does not test them again.
struct ClipTimes {
    double timelineStart;
    double duration;
    double sourceStart;
    double gainDB;
};

// The render's rule: a clip is skipped only for what cannot be played (a value that is not
// finite or beyond the checked range); negative times are floored at 0, as the mixdown does.
std::optional<ClipTimes> checkedTimes(const AudioClip& clip) {
    // The floor comes after the check and moves the start alone: a clip at -1.5 s lasting 4 s
    // plays from 0 to 4 s, with its full duration.
    const auto floored = [](double seconds, std::string_view quantity) {
        return std::max(SorvikCheckedConversions::checkedOffsetSeconds(seconds, quantity), 0.0);
    };
    try {
        return ClipTimes{floored(clip.timelineStart, "timelineStart"), floored(clip.duration, "duration"),
                         floored(clip.sourceStart, "sourceStart"),
                         SorvikCheckedConversions::checkedFinite(clip.gainDB, "gainDB")};
    } catch (const std::exception&) {
        // The exception ends here as an empty result, so one unusable clip costs that clip and the
        // rest of the project still plays.
        return std::nullopt;
    }
}

} // namespace

// 0.25 s gives 250000000 ticks. Zero, negative and NaN input give 0, since the negated comparison
// is true for NaN as well.
std::uint64_t SorvikAudioEngine::secondsToHostTicks(double seconds) noexcept {
    // Host ticks are nanoseconds of the device clock (a timebase of 1/1).
    if (!(seconds > 0)) {
        return 0;
    }
    // Converting a double of 2^64 (about 1.845e19) or more to uint64_t is undefined, so the value
    // is capped just below that; infinity ends at the cap too.
    const double ticks = std::min(seconds * 1e9, 1.8e19);
    return static_cast<std::uint64_t>(std::max(ticks, 0.0));
}

// Schedules the new playback startLeadSeconds ahead and keeps the one heard now beside it in
// outgoing_, until settlePlaybacks sees that the new one has started. A start that is negative or
// not finite becomes 0. An output that does not start is reported as engineStartFailed.
void SorvikAudioEngine::play(const SorvikProject& project, double from) {
    ensureMasterGraph();
    // Settling first makes the choice below rest on what has really started: when two plays follow
    // each other quickly, the one still waiting is replaced and the older outgoing one stays
    // audible.
    settlePlaybacks();
    // What is heard now plays on until the new playback starts.
    std::shared_ptr<LivePlayback> audible = playback_ && playback_->hasStarted() ? playback_ : outgoing_;
    // schedulePlayback passes over a track without an entry in trackChains_, so the chains are
    // brought up to date before it runs.
    syncTrackChains(project);
    updateMastering(project.mastering);
    updateTrackMix(project);
    const double start = std::isfinite(from) ? std::max(from, 0.0) : 0.0;
    auto playback = schedulePlayback(project, start, clock().nowNanoseconds() + secondsToHostTicks(startLeadSeconds));
    if (!playback) {
        // Nothing to play: an output that is not running is not started for it.
        stopAllPlayers();
        isPlaying_ = false;
        meterBox_->resetPlaybackMeters();
        scheduleOutputClose();
        return;
    }
    // With the output stopped nothing is being heard, so there is no older playback to carry over.
    if (!device_->isOutputRunning()) {
        stopAllPlayers();
        audible.reset();
        // The callback holds a bare pointer, so the renderer must outlive the running output.
        LiveGraphRenderer* renderer = renderer_.get();
        try {
            device_->startOutput([renderer](float* samples, std::size_t frames, int channels, std::uint64_t hostTime) {
                renderer->render(samples, frames, channels, hostTime);
            });
        } catch (const AudioDeviceError& error) {
            throw SorvikAudioEngineError::engineStartFailed(error.description());
        }
    }
    // stopPlayback closes the output by a timer; one still pending would shut the output under the
    // new playback.
    outputCloseTimer_.cancel();
    playbackAnchorTimeline_ = start;
    scheduledEndTimeline_ = playback->timelineEnd;
    isPlaying_ = true;
    outgoing_ = std::move(audible);
    // A pass prepared for looping belongs to the playback being replaced. Left here,
    // settlePlaybacks would later put it in the new one's place.
    nextPass_.reset();
    previousPass_.reset();
    playback_ = std::move(playback);
    publishGraph();
}

// Returns null when no clip can be played. With a start of 10 s, a clip at 12 s lasting 5 s gets a
// delay of 2 s and all of its 5 s; a clip at 8 s lasting 5 s gets no delay, an offset of 2 s into
// its source part and 3 s remaining.
std::shared_ptr<LivePlayback> SorvikAudioEngine::schedulePlayback(const SorvikProject& project, double start,
                                                                  std::uint64_t hostStart) {
    // Scheduling opens no file: it places segments by the clips' times and the sources' facts
    // as far as they are known; the decoder pool opens and positions the files.
    const double deviceRate = renderer_->sampleRate();
    auto playback = std::make_shared<LivePlayback>();
    playback->hostStartNanoseconds = hostStart;
    double scheduledEnd = start;
    // One lookup per path and call, so clips of the same file are treated alike even if its probe
    // finishes in the middle of the loop.
    std::unordered_map<std::string, std::optional<LiveSourceCatalog::Entry>> known;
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
            // Leaves out a clip that is over or has 5 ms or less to go: with a start of 10 s, one
            // that ends at 10.004 s is dropped.
            if (!(start + 0.005 < clipStart + clipDuration)) {
                continue;
            }
            auto source = known.find(clip.sourcePath);
            if (source == known.end()) {
                source = known.emplace(clip.sourcePath, knownSource(clip.sourcePath)).first;
            }
            const double offset = std::max(start - clipStart, 0.0);
            const double remaining = start >= clipStart ? clipDuration - (start - clipStart) : clipDuration;
            std::optional<LiveSegmentStream::Frames> frames;
            // Three cases: no entry means the source is not known yet and is scheduled on trust in
            // the clip's length; an entry without facts cannot be played; an entry with facts
            // gives the exact frames.
            if (source->second) {
                if (!source->second->facts) {
                    continue;
                }
                frames = LiveSegmentStream::framesFor(*source->second->facts, offset + sourceStart, remaining, deviceRate);
                if (!frames) {
                    continue;
                }
            }
            const double delay = std::max(clipStart - start, 0.0);
            LivePlayback::Segment segment;
            segment.delayFrames = std::llround(delay * deviceRate);
            // Unknown yet: the clip's own length, cut to what the file holds once it is open.
            segment.frameCount = frames ? frames->outputFrameCount : std::llround(deviceRate * std::max(remaining, 0.01));
            // Each clip's own gain, for its own segment only.
            segment.gain = static_cast<float>(std::pow(10.0, gainDB / 20.0));
            // The stream gets the host time at which its segment is due, the playback's start plus
            // the delay. Its buffer size at 48 kHz is 2.0 * 48000 = 96000 frames.
            auto stream = std::make_unique<LiveSegmentStream>(
                LiveSegmentStream::Request{clip.sourcePath, offset + sourceStart, remaining, deviceRate,
                                           hostStart + secondsToHostTicks(delay), &clock()},
                static_cast<std::size_t>(streamBufferSeconds * deviceRate), *decoderPool_, *sourceCatalog_);
            // The stream itself is owned by playback->streams, so a segment must not outlive its
            // LivePlayback.
            segment.stream = stream.get();
            if (frames) {
                scheduledEnd = std::max(scheduledEnd, clipStart + clipDuration);
            } else {
                // The index is taken before the push below and so names this stream. The order of
                // streams must not change while an end is open, because resolvePlaybackEnd looks
                // the stream up by it.
                playback->unresolvedEnds.push_back(
                    {playback->streams.size(), clip.sourcePath, offset + sourceStart, remaining, clipStart + clipDuration});
            }
            playback->streams.push_back(std::move(stream));
            scheduledTrack.segments.push_back(segment);
        }
        if (!scheduledTrack.segments.empty()) {
            playback->tracks.push_back(std::move(scheduledTrack));
        }
    }
    if (playback->tracks.empty()) {
        return nullptr;
    }
    // Jobs are submitted after the whole layout is done, so a call that returns null has given the
    // pool no segment to decode.
    std::vector<std::shared_ptr<LiveDecoderPool::Job>> jobs;
    jobs.reserve(playback->streams.size());
    for (const auto& stream : playback->streams) {
        jobs.push_back(stream->job());
    }
    decoderPool_->submit(std::move(jobs));
    playback->timelineStart = start;
    // knownEnd holds just the settled part, which lets the end shrink later. With a known end at
    // 20 s and an open one at 30 s, timelineEnd is 30 s and falls back to 20 s if the open source
    // turns out not to play.
    playback->knownEnd = scheduledEnd;
    for (const LivePlayback::UnresolvedEnd& unresolved : playback->unresolvedEnds) {
        scheduledEnd = std::max(scheduledEnd, unresolved.clipEnd);
    }
    playback->timelineEnd = scheduledEnd;
    playback->passFrames.store(std::llround((scheduledEnd - start) * deviceRate), std::memory_order_release);
    return playback;
}

// Drops each open end as soon as its outcome is known and recomputes the playback's end. Ends that
// stay open still count with the clip's full length.
void SorvikAudioEngine::resolvePlaybackEnd(LivePlayback& playback) {
    if (playback.unresolvedEnds.empty()) {
        return;
    }
    const double deviceRate = renderer_->sampleRate();
    std::erase_if(playback.unresolvedEnds, [&](const LivePlayback::UnresolvedEnd& unresolved) {
        const LiveSegmentStream& stream = *playback.streams[unresolved.stream];
        bool plays = false;
        // The stream's own outcome comes before the catalog's: a skipped stream does not extend
        // the end, even if the catalog holds facts for its file.
        if (stream.isSkipped()) {
            plays = false;
        } else if (stream.resolvedFrameCount() > 0) {
            plays = true;
        } else if (const auto entry = sourceCatalog_->find(unresolved.path)) {
            plays = entry->facts && LiveSegmentStream::framesFor(*entry->facts, unresolved.sourceSeconds,
                                                                 unresolved.remainingSeconds, deviceRate);
        } else {
            // Nothing is known yet; the entry stays in the list and is asked again at the next
            // settling.
            return false;
        }
        if (plays) {
            playback.knownEnd = std::max(playback.knownEnd, unresolved.clipEnd);
        }
        return true;
    });
    double end = playback.knownEnd;
    for (const LivePlayback::UnresolvedEnd& unresolved : playback.unresolvedEnds) {
        end = std::max(end, unresolved.clipEnd);
    }
    // Both ends are maxima over the same stored values, so an unchanged end compares exactly
    // equal.
    if (end == playback.timelineEnd) {
        return;
    }
    playback.timelineEnd = end;
    playback.passFrames.store(std::llround((end - playback.timelineStart) * deviceRate), std::memory_order_release);
    // A next pass is resolved here too, but scheduledEndTimeline_ describes the running playback.
    // The next pass hands its end over when settlePlaybacks promotes it.
    if (&playback == playback_.get()) {
        scheduledEndTimeline_ = end;
    }
}

// An empty result means not known yet, which schedulePlayback treats differently from an entry
// without facts.
std::optional<LiveSourceCatalog::Entry> SorvikAudioEngine::knownSource(const std::string& path) {
    // A stat, not an open: no file there is skipped at once, and a file changed since its facts
    // were learned is learned anew.
    const auto identity = LiveSourceIdentity::of(path);
    if (!identity) {
        return LiveSourceCatalog::Entry{};
    }
    auto entry = sourceCatalog_->find(path, *identity);
    // The probe's answer goes to the catalog for a later call; this call still returns empty.
    // Without a granted claim no probe is submitted.
    if (!entry && sourceCatalog_->claimProbe(path, *identity)) {
        decoderPool_->submit(makeSourceProbe(path, *sourceCatalog_));
    }
    return entry;
}

// Calls knownSource for its side effect of starting probes, so that a later play finds the facts.
// The set limits a file used by ten clips to one lookup.
void SorvikAudioEngine::prepareSources(const SorvikProject& project) {
    std::unordered_set<std::string> seen;
    for (const AudioTrack& track : project.tracks) {
        for (const AudioClip& clip : track.clips) {
            if (seen.insert(clip.sourcePath).second) {
                knownSource(clip.sourcePath);
            }
        }
    }
}

std::size_t SorvikAudioEngine::liveDecoderCount() const { return decoderPool_ ? decoderPool_->jobCount() : 0; }

std::size_t SorvikAudioEngine::decoderThreadCount() const { return decoderPool_ ? decoderPool_->threadCount() : 0; }

// The output is closed through scheduleOutputClose and not at once, so a play that follows soon
// can cancel the timer and go on with the running output.
void SorvikAudioEngine::stopPlayback() {
    stopAllPlayers();
    isPlaying_ = false;
    meterBox_->resetPlaybackMeters();
    scheduleOutputClose();
}

// Has to be called repeatedly during playback: a call prepares the next pass once
// loopPreparationSeconds or less remain, and calls after that find nextPass_ set and return.
void SorvikAudioEngine::updateLoop(const SorvikProject& project, bool loops) {
    settlePlaybacks();
    if (!isPlaying_ || !playback_) {
        return;
    }
    if (!loops) {
        if (nextPass_) {
            // Looping was switched off after the pass had been prepared; publishing makes the
            // renderer let go of it.
            nextPass_.reset();
            publishGraph();
        }
        return;
    }
    const double remaining = playback_->timelineEnd - positionOf(*playback_, clock().nowNanoseconds());
    if (nextPass_ || remaining > loopPreparationSeconds) {
        return;
    }
    // The project as it is now: edits made during the pass are heard in the next one.
    syncTrackChains(project);
    updateMastering(project.mastering);
    updateTrackMix(project);
    // The next pass starts at timeline 0, wherever the running one began. With an end at 30 s and
    // a position of 29.5 s, it is due 0.5 s from now.
    nextPass_ = schedulePlayback(project, 0, clock().nowNanoseconds() + secondsToHostTicks(remaining));
    // Without a playable clip nextPass_ stays null and the running playback comes to its normal
    // end.
    if (nextPass_) {
        publishGraph();
    }
}

// Brings the held playbacks in line with what the audio thread has started since the last call,
// and publishes the graph if the set to be rendered changed.
void SorvikAudioEngine::settlePlaybacks() {
    // Ends are resolved first, because the promotion below copies timelineEnd from the next pass.
    for (LivePlayback* playback : {playback_.get(), nextPass_.get()}) {
        if (playback) {
            resolvePlaybackEnd(*playback);
        }
    }
    bool changed = false;
    // The next pass has started: it is the running one now, though the pass before it stays
    // heard for the device's latency.
    if (nextPass_ && nextPass_->hasStarted()) {
        // The inner exchange takes the next pass out and leaves null; the outer one puts it into
        // playback_ and yields the old pass for previousPass_.
        previousPass_ = std::exchange(playback_, std::exchange(nextPass_, nullptr));
        playbackAnchorTimeline_ = playback_->timelineStart;
        scheduledEndTimeline_ = playback_->timelineEnd;
        outgoing_.reset();
        changed = true;
    }
    if (playback_ && playback_->hasStarted()) {
        changed = changed || outgoing_ != nullptr;
        outgoing_.reset();
    }
    // The earlier pass is kept as long as heardPlayback picks it, since the position is read from
    // it until the new pass reaches the listener.
    if (previousPass_ && heardPlayback(clock().nowNanoseconds()) != previousPass_.get()) {
        previousPass_.reset();
    }
    if (changed) {
        publishGraph();
    }
}

// Looks from the newest playback to the oldest. The next pass may be heard before settlePlaybacks
// has promoted it, so it is asked first. previousPass_ may be set only while playback_ is, which
// is dereferenced here.
const LivePlayback* SorvikAudioEngine::heardPlayback(std::uint64_t now) const {
    const auto isHeard = [now](const LivePlayback& playback) {
        // 0 stands for a start not fixed yet and has to be ruled out, as every now would pass the
        // comparison with it.
        const std::uint64_t heardStart = playback.heardStartNanoseconds.load(std::memory_order_acquire);
        return heardStart != 0 && now >= heardStart;
    };
    if (nextPass_ && isHeard(*nextPass_)) {
        return nextPass_.get();
    }
    if (previousPass_ && !isHeard(*playback_)) {
        return previousPass_.get();
    }
    return playback_.get();
}

double SorvikAudioEngine::positionOf(const LivePlayback& playback, std::uint64_t now) const {
    // The position runs from the moment the first frame is heard, which the audio thread fixes
    // when the device renders; until then it stays at the start. It never passes what the
    // device has rendered.
    const std::uint64_t heardStart = playback.heardStartNanoseconds.load(std::memory_order_acquire);
    if (heardStart == 0) {
        return playback.timelineStart;
    }
    // Both times are unsigned, so a now before the heard start would wrap to a huge difference; it
    // counts as 0.
    const double heard = now > heardStart ? static_cast<double>(now - heardStart) * 1e-9 : 0.0;
    const double rendered =
        static_cast<double>(playback.renderedFrames.load(std::memory_order_acquire)) / renderer_->sampleRate();
    // Started at 10 s, with 1.5 s gone by the clock and 67200 frames rendered at 48 kHz (1.4 s),
    // the position is 11.4 s.
    return playback.timelineStart + std::min(heard, rendered);
}

double SorvikAudioEngine::currentPlaybackTime() const {
    if (!isPlaying_ || !playback_) {
        return playbackAnchorTimeline_;
    }
    // The same now picks the playback and measures it, so the two cannot disagree at a loop's
    // seam.
    const std::uint64_t now = clock().nowNanoseconds();
    return positionOf(*heardPlayback(now), now);
}

// The end counts as reached endMarginSeconds after the scheduled one. As the position is limited
// by the rendered frames, the device has to render past the end for this to become true.
bool SorvikAudioEngine::hasReachedPlaybackEnd() const {
    // A prepared next pass follows without an end.
    const std::uint64_t now = clock().nowNanoseconds();
    if (!isPlaying_ || !playback_ || nextPass_ || heardPlayback(now) != playback_.get()) {
        return false;
    }
    return scheduledEndTimeline_ + endMarginSeconds <= positionOf(*playback_, now);
}

// Blocks the caller and polls about every millisecond until each held stream is primed; a missing
// playback counts as ready. A timeout of 0 checks once. The deadline uses steady_clock, so it does
// not depend on the engine's clock().
bool SorvikAudioEngine::waitForBufferedAudio(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto isReady = [](const std::shared_ptr<LivePlayback>& playback) {
        return !playback || std::all_of(playback->streams.begin(), playback->streams.end(),
                                        [](const auto& stream) { return stream->isPrimed(); });
    };
    while (!(isReady(playback_) && isReady(outgoing_) && isReady(nextPass_))) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The decoders were asked to top their rings up.
        decoderPool_->wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
