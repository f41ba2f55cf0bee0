/*
 * Carries captured audio from the capture callback to a WAV file without making the callback wait
 * for the disk. append() puts buffers in a ring, which can fill before writeTo() supplies the file
 * and starts the thread. That thread alternates between pending sidecars and draining the ring
 * until finish() stops it, joins it and gathers the result. Sidecar state is shared under
 * placementMutex_, while the write failure belongs to the thread until it is joined.
 */
#include "SorvikCore/Engine/Recording/LiveRecordingWriter.hpp"

#include "SorvikCore/Engine/Live/AudioMeterBox.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

LiveRecordingWriter::LiveRecordingWriter(double sampleRate, int channelCount)
    : sampleRate_(sampleRate), channelCount_(std::max(channelCount, 1)),
      ring_(static_cast<std::size_t>(ringSeconds * sampleRate) * static_cast<std::size_t>(std::max(channelCount, 1))) {}

void LiveRecordingWriter::writeTo(std::unique_ptr<WAVRecordingFile> file) {
    // Set before the thread starts, because run() uses file_ without a lock.
    file_ = std::move(file);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

LiveRecordingWriter::~LiveRecordingWriter() {
    // Without a thread, no file was handed over or finish() has already run, so there is nothing
    // to end.
    if (thread_.joinable()) {
        finish();
    }
}

double LiveRecordingWriter::append(const float* interleaved, std::size_t frameCount, std::uint64_t hostTime) noexcept {
    if (frameCount == 0) {
        return -96.0;
    }
    // Each buffer bounds the first frame anew (its time less the frames before it): a first
    // buffer that came late, as on a loaded machine, is tightened by those that follow it.
    // Less than a millisecond is rounding, not news.
    const double framesBefore = static_cast<double>(appendedFrames_) * 1e9 / sampleRate_;
    // At 48 kHz, a buffer stamped 1,010,000,000 ns with 480 frames before it puts the first frame
    // at 1,000,000,000. The floor of 1 keeps the value apart from 0, which means nothing captured
    // yet.
    const auto bound = static_cast<std::uint64_t>(std::max(static_cast<double>(hostTime) - framesBefore, 1.0));
    const std::uint64_t first = firstFrameTime_.load(std::memory_order_relaxed);
    if (first == 0 || bound + 1'000'000 < first) {
        firstFrameTime_.store(bound, std::memory_order_release);
    }
    // Counts frames that are dropped or no longer accepted as well, or the time worked out for
    // later buffers would drift.
    appendedFrames_ += frameCount;
    float peak = 0;
    const auto channels = static_cast<std::size_t>(channelCount_);
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        peak = std::max(peak, std::fabs(interleaved[frame * channels]));
    }
    if (accepting_.load(std::memory_order_acquire)) {
        const std::size_t samples = frameCount * channels;
        // A buffer goes in whole or not at all, so the ring stays aligned to frames and the loss
        // can be counted exactly.
        if (ring_.writableCount() >= samples) {
            ring_.write(interleaved, samples);
        } else {
            droppedFrames_.fetch_add(static_cast<std::int64_t>(frameCount), std::memory_order_relaxed);
        }
    }
    return AudioMeterBox::levelDB(peak);
}

std::optional<std::uint64_t> LiveRecordingWriter::firstFrameTime() const noexcept {
    const std::uint64_t first = firstFrameTime_.load(std::memory_order_acquire);
    return first == 0 ? std::nullopt : std::optional(first);
}

void LiveRecordingWriter::placeBeside(const std::filesystem::path& take, const SorvikTakeSidecar& placement) {
    std::lock_guard lock(placementMutex_);
    pendingPlacement_.emplace(take, placement);
}

void LiveRecordingWriter::writePendingPlacement() {
    std::optional<std::pair<std::filesystem::path, SorvikTakeSidecar>> placement;
    {
        std::lock_guard lock(placementMutex_);
        placement.swap(pendingPlacement_);
        // Set under the same lock that empties the pending slot, so placementFailure() cannot slip
        // in between and report an older outcome.
        isPlacing_ = placement.has_value();
    }
    if (!placement) {
        return;
    }
    std::optional<std::string> failure;
    try {
        // Written outside the lock, so placeBeside() does not wait on the disk. A placement that
        // arrives meanwhile waits for the next pass.
        placement->second.write(placement->first);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    std::lock_guard lock(placementMutex_);
    // Also assigned when the write succeeded, which clears the failure of an earlier sidecar.
    placementFailure_ = failure;
    isPlacing_ = false;
}

std::optional<std::string> LiveRecordingWriter::placementFailure() const {
    std::lock_guard lock(placementMutex_);
    // A newer placement may still succeed: only a settled failure counts.
    if (isPlacing_ || pendingPlacement_) {
        return std::nullopt;
    }
    return placementFailure_;
}

void LiveRecordingWriter::drain(std::vector<float>& chunk) {
    const auto channels = static_cast<std::size_t>(channelCount_);
    while (true) {
        const std::size_t samples = ring_.read(chunk.data(), chunk.size() - chunk.size() % channels);
        if (samples == 0) {
            return;
        }
        if (failure_) {
            // Reading on still matters: it keeps the ring from filling up and leads the loop to
            // its end.
            continue; // after a failure the rest is dropped: the file stays as it was
        }
        try {
            file_->appendFrames(chunk.data(), samples / channels);
            framesSinceHeader_ += static_cast<std::int64_t>(samples / channels);
            // At 48 kHz the header is due after 96,000 frames; with full chunks of 4096 that is
            // reached on the 24th, at 98,304.
            if (static_cast<double>(framesSinceHeader_) >= headerUpdateSeconds * sampleRate_) {
                framesSinceHeader_ = 0;
                file_->updateHeader();
            }
        } catch (const std::system_error& error) {
            fail(error.what(), error.code());
        } catch (const std::exception& error) {
            fail(error.what(), {});
        }
    }
}

void LiveRecordingWriter::fail(std::string reason, std::error_code code) {
    failure_ = std::move(reason);
    failureCode_ = code;
    hasFailed_.store(true, std::memory_order_release);
}

void LiveRecordingWriter::run(std::stop_token stop) {
    std::vector<float> chunk(4096 * static_cast<std::size_t>(channelCount_));
    while (!stop.stop_requested()) {
        writePendingPlacement();
        drain(chunk);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more pass after the stop, for what was queued since the last one.
    writePendingPlacement();
    drain(chunk);
}

LiveRecordingWriter::Result LiveRecordingWriter::finish() {
    // Lowered before the thread is stopped, so buffers that arrive from now on are not queued
    // behind its last drain.
    accepting_.store(false, std::memory_order_release);
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (!file_) {
        return {};
    }
    // Also after a failed write: the header rewrite stays in place and needs no new space, so
    // the file then reads up to its last good frame.
    try {
        file_->updateHeader();
    } catch (const std::system_error& error) {
        // An earlier write failure is the cause worth reporting, so a header error does not
        // replace it.
        if (!failure_) {
            fail(error.what(), error.code());
        }
    } catch (const std::exception& error) {
        if (!failure_) {
            fail(error.what(), {});
        }
    }
    const std::int64_t dropped = droppedFrames_.load();
    // Lost frames are reported only when no write failed, and carry no error code.
    if (!failure_ && dropped > 0) {
        failure_ = "The recording fell behind and lost " + std::to_string(dropped) + " frames";
    }
    Result result;
    result.failure = failure_;
    result.failureCode = failureCode_;
    result.placementFailure = placementFailure();
    // Taken from the frames in the file, so dropped ones do not lengthen it.
    result.duration = sampleRate_ > 0 ? static_cast<double>(file_->framesWritten()) / sampleRate_ : 0.0;
    return result;
}
