/*
 * Mixes the live playbacks into the output buffer, block by block, from a graph snapshot that
 * another thread prepares. publish() leaves a snapshot in pending_, render() adopts it between
 * buffers, and the old one travels back through retired_ to be deleted by collectRetired(), so the
 * audio thread frees none. Within a block the playbacks are summed into left_ and right_, then
 * pass the equalizer, the limiter, the effect and the meters before they are interleaved.
 * blockStartFrame_ and blockHostTime_ tie the running frame count to the host clock and decide on
 * which frame a playback starts.
 */
#include "SorvikCore/Engine/Live/LiveGraphRenderer.hpp"

#include <algorithm>
#include <cmath>

// The buffers get their full size here so that rendering does not allocate; segment_ is twice as
// long because it holds interleaved stereo.
LiveGraphRenderer::LiveGraphRenderer(double sampleRate, AudioMeterBox& meters)
    : sampleRate_(sampleRate), meters_(meters), left_(blockFrames), right_(blockFrames), segment_(blockFrames * 2) {
    limiter_.prepare(sampleRate);
}

// Rendering must have ended: current_ is deleted directly, along with whatever is still pending or
// retired.
LiveGraphRenderer::~LiveGraphRenderer() {
    collectRetired();
    delete pending_.exchange(nullptr);
    delete current_;
}

void LiveGraphRenderer::publish(std::unique_ptr<LiveGraphSnapshot> snapshot) {
    // A snapshot the audio thread never picked up is simply replaced.
    delete pending_.exchange(snapshot.release(), std::memory_order_acq_rel);
    collectRetired();
}

void LiveGraphRenderer::collectRetired() {
    LiveGraphSnapshot* retired = nullptr;
    while (retired_.pop(retired)) {
        delete retired;
    }
}

void LiveGraphRenderer::adoptPending() noexcept {
    // Without room to hand the old snapshot back, keep it one more block rather than free it here.
    if (pending_.load(std::memory_order_relaxed) == nullptr || retired_.writableCount() == 0) {
        return;
    }
    LiveGraphSnapshot* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
    // publish() may have put a null in place since the check; the current snapshot then stays.
    if (!next) {
        return;
    }
    if (current_) {
        // There is room: writableCount() was checked above and nothing else pushes.
        retired_.push(current_);
    }
    current_ = next;
}

void LiveGraphRenderer::render(float* interleaved, std::size_t frameCount, int channelCount,
                               std::uint64_t hostTimeNanoseconds) noexcept {
    // Once per call, so all blocks of one buffer use the same snapshot.
    adoptPending();
    const int channels = std::max(channelCount, 1);
    std::size_t done = 0;
    while (done < frameCount) {
        const std::size_t frames = std::min(blockFrames, frameCount - done);
        // Computed from the buffer's start rather than added up, so rounding does not accumulate.
        // At 48 kHz, a block 480 frames in is 10 ms later.
        blockHostTime_ = hostTimeNanoseconds + static_cast<std::uint64_t>(std::llround(
                                                   static_cast<double>(done) * 1e9 / sampleRate_));
        renderBlock(interleaved + done * static_cast<std::size_t>(channels), frames, channels);
        // Advances with or without a snapshot, so frame positions stay on one continuous timeline.
        blockStartFrame_ += static_cast<std::int64_t>(frames);
        done += frames;
    }
}

void LiveGraphRenderer::renderBlock(float* interleaved, std::size_t frameCount, int channelCount) noexcept {
    // Cleared first because playbacks add to these buffers; without a snapshot the result is
    // silence.
    std::fill_n(left_.begin(), frameCount, 0.0f);
    std::fill_n(right_.begin(), frameCount, 0.0f);
    if (current_) {
        renderPlaybacks(frameCount);
        equalizer_.process(left_.data(), right_.data(), frameCount, current_->equalizer);
        if (!current_->isLimiterBypassed) {
            // On the first block after a bypass, the limiter's state still dates from before it
            // and must not shape the new audio.
            if (wasLimiterBypassed_) {
                limiter_.reset();
            }
            limiter_.process(left_.data(), right_.data(), frameCount);
        }
        wasLimiterBypassed_ = current_->isLimiterBypassed;
        // The effect comes after the limiter, so its output is not limited; the meters read what
        // it leaves.
        if (current_->effect) {
            current_->effect->process(left_.data(), right_.data(), frameCount);
        }
        if (current_->isMeterTapInstalled) {
            meters_.updatePlaybackBuffer(left_.data(), right_.data(), frameCount, sampleRate_);
        }
    }
    const auto channels = static_cast<std::size_t>(channelCount);
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        float* out = interleaved + frame * channels;
        if (channels == 1) {
            // The average, so two full-scale channels give 1.0 and not 2.0.
            out[0] = 0.5f * (left_[frame] + right_[frame]);
            continue;
        }
        out[0] = left_[frame];
        out[1] = right_[frame];
        std::fill(out + 2, out + channels, 0.0f);
    }
}

void LiveGraphRenderer::renderPlaybacks(std::size_t frameCount) noexcept {
    const std::int64_t blockStart = blockStartFrame_;
    const std::int64_t blockEnd = blockStart + static_cast<std::int64_t>(frameCount);
    LivePlayback* playback = current_->playback.get();
    LivePlayback* outgoing = current_->outgoing.get();
    LivePlayback* next = current_->next.get();
    if (playback && !playback->isStartResolved) {
        resolveStart(*playback, frameCount);
    }
    // A seek or a restart: what played before goes on until the new playback starts.
    if (outgoing && outgoing->isStartResolved && !outgoing->isSuperseded) {
        // In a block from 1000 to 1512 with the new playback starting at 1200, the outgoing one
        // fills 1000 to 1200 and is not rendered again.
        const bool handsOver = playback && playback->isStartResolved;
        renderPlayback(*outgoing, blockStart, handsOver ? playback->startFrame : blockEnd);
        outgoing->isSuperseded = handsOver;
    }
    if (!playback || !playback->isStartResolved) {
        return;
    }
    const std::int64_t end = playback->startFrame + playback->passFrames.load(std::memory_order_acquire);
    if (!playback->isSuperseded) {
        // Cut at the pass's end only when a next pass exists to take over there.
        renderPlayback(*playback, std::max(blockStart, playback->startFrame), next ? std::min(blockEnd, end) : blockEnd);
    }
    // The next pass of a loop starts on the frame this one ends.
    if (next && !next->isStartResolved && end < blockEnd) {
        // A next pass that arrives late or was deferred cannot start in the past: if the pass
        // ended at 5000 and the block starts at 5120, it starts at 5120.
        startAt(*next, std::max(end, blockStart), frameCount);
    }
    if (next && next->isStartResolved) {
        playback->isSuperseded = true;
        renderPlayback(*next, std::max(blockStart, next->startFrame), blockEnd);
    }
}

bool LiveGraphRenderer::resolveStart(LivePlayback& playback, std::size_t frameCount) noexcept {
    // Both times are converted before subtracting, since an unsigned difference would wrap for a
    // start in the past. A start 5 ms ahead at 48 kHz is offset 240: inside a 512-frame block, but
    // left to a later one if the block has 128.
    const double lead = (static_cast<double>(playback.hostStartNanoseconds) - static_cast<double>(blockHostTime_)) *
                        sampleRate_ * 1e-9;
    // An instant already past is not reachable any more: start with this block instead of
    // dropping what should have played.
    const std::int64_t offset = std::max<std::int64_t>(std::llround(lead), 0);
    if (offset >= static_cast<std::int64_t>(frameCount)) {
        return false;
    }
    return startAt(playback, blockStartFrame_ + offset, frameCount);
}

bool LiveGraphRenderer::startAt(LivePlayback& playback, std::int64_t frame, std::size_t frameCount) noexcept {
    // The part of this block after the start: a block from 1000 to 1512 with a start at 1240
    // leaves 272 frames.
    const auto framesFromStart = static_cast<std::size_t>(blockStartFrame_ + static_cast<std::int64_t>(frameCount) - frame);
    if (!areFirstSegmentsReady(playback, framesFromStart) &&
        playback.deferredFrames < static_cast<std::int64_t>(maximumStartWaitSeconds * sampleRate_)) {
        // A refused start is tried again in the next block. The waited frames add up until the
        // limit, after which the playback starts even if its segments are not ready.
        playback.deferredFrames += static_cast<std::int64_t>(frameCount);
        return false;
    }
    playback.startFrame = frame;
    playback.isStartResolved = true;
    return true;
}

void LiveGraphRenderer::publishHeardPosition(LivePlayback& playback, std::int64_t renderedEnd) noexcept {
    // The block's first frame is heard at blockHostTime_; the start frame that far before it.
    const double sinceStart =
        static_cast<double>(blockStartFrame_ - playback.startFrame) * 1e9 / sampleRate_;
    const double heard = std::max(static_cast<double>(blockHostTime_) - sinceStart, 1.0);
    playback.heardStartNanoseconds.store(static_cast<std::uint64_t>(std::llround(heard)), std::memory_order_release);
    // Stored last with release, so a reader that acquires it also sees a start time at least as
    // new.
    playback.renderedFrames.store(renderedEnd - playback.startFrame, std::memory_order_release);
}
bool LiveGraphRenderer::areFirstSegmentsReady(const LivePlayback& playback, std::size_t framesFromStart) noexcept {
    for (const LivePlayback::Track& track : playback.tracks) {
        for (const LivePlayback::Segment& segment : track.segments) {
            // Starts after this block, so it need not be buffered yet.
            if (segment.delayFrames >= static_cast<std::int64_t>(framesFromStart)) {
                continue;
            }
            // Counts as ready whatever its ring holds, or a short file could hold up the start.
            if (segment.stream->isFinished()) {
                continue;
            }
            const LockFreeRingBuffer<float>* ring = segment.stream->ring();
            // One block at most, less for a shorter segment; the ring counts floats, two per
            // frame.
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(segment.frameCount, blockFrames));
            if (!ring || ring->readableCount() / 2 < wanted) {
                return false;
            }
        }
    }
    return true;
}

void LiveGraphRenderer::renderPlayback(LivePlayback& playback, std::int64_t from, std::int64_t to) noexcept {
    // An empty range also leaves the published position as it was.
    if (from >= to) {
        return;
    }
    publishHeardPosition(playback, to);
    const std::int64_t blockStart = blockStartFrame_;
    for (LivePlayback::Track& track : playback.tracks) {
        // A track whose chain is gone (deleted while its playback runs on) is not heard.
        const LiveGraphSnapshot::TrackGain trackGain =
            track.slot < current_->trackGains.size() ? current_->trackGains[track.slot] : LiveGraphSnapshot::TrackGain{0, 0};
        for (LivePlayback::Segment& segment : track.segments) {
            if (segment.isDrained) {
                continue;
            }
            const std::int64_t segmentStart = playback.startFrame + segment.delayFrames;
            // What the file turned out to hold once open, when it was not known at scheduling.
            const std::int64_t resolved = segment.stream->resolvedFrameCount();
            // A negative count means the length is not known yet. A segment of 96000 frames whose
            // file holds 90000 ends 6000 frames early.
            const std::int64_t segmentEnd = segmentStart + (resolved >= 0 ? std::min(resolved, segment.frameCount) : segment.frameCount);
            if (segmentEnd <= blockStart) {
                // Played out: its decoder may free the ring, which is never read again.
                segment.isDrained = true;
                segment.stream->markDrained();
                continue;
            }
            const std::int64_t segmentFrom = std::max(from, segmentStart);
            const std::int64_t segmentTo = std::min(to, segmentEnd);
            if (segmentFrom >= segmentTo) {
                continue;
            }
            LockFreeRingBuffer<float>* stream = segment.stream->ring();
            if (!stream) {
                continue; // not decoding yet: heard as silence, caught up once it is
            }
            LockFreeRingBuffer<float>& ring = *stream;
            // The segment's own frame that is due at segmentFrom.
            const std::int64_t position = segmentFrom - segmentStart;
            // Frames whose time has passed (a late start or an underrun) are dropped, so the
            // segment stays aligned with the others.
            if (segment.ringPosition < position) {
                // With frame 480 due and the ring at 200, 280 frames (560 floats) are discarded.
                // If only 100 are there, the ring reaches 300 and the segment stays silent in this
                // block.
                const std::size_t dropped =
                    ring.discard(static_cast<std::size_t>(position - segment.ringPosition) * 2) / 2;
                segment.ringPosition += static_cast<std::int64_t>(dropped);
            }
            if (segment.ringPosition != position) {
                continue;
            }
            // May read fewer frames than asked; the rest of the range gets nothing from this
            // segment, and the next block discards what comes too late.
            const std::size_t frames =
                ring.read(segment_.data(), static_cast<std::size_t>(segmentTo - segmentFrom) * 2) / 2;
            segment.ringPosition += static_cast<std::int64_t>(frames);
            const float gainL = segment.gain * trackGain.left;
            const float gainR = segment.gain * trackGain.right;
            // Index 0 is the block's first frame, so a segment that starts 200 frames in is added
            // from index 200.
            float* left = left_.data() + (segmentFrom - blockStart);
            float* right = right_.data() + (segmentFrom - blockStart);
            for (std::size_t frame = 0; frame < frames; ++frame) {
                left[frame] += segment_[frame * 2] * gainL;
                right[frame] += segment_[frame * 2 + 1] * gainR;
            }
        }
    }
}
