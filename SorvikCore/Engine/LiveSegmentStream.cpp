/*
 * Decodes one segment on its own thread, from waiting until it is nearly due to filling the ring
 * the audio thread reads. run() sleeps until the lookahead is reached, publishes the ring, then
 * moves audio from the reader through StereoResampler into it. When the ring is full it pauses in
 * waitForRoom(). Every way out of run() sets finished_, which isPrimed() and the consumer rely on
 * to stop waiting.
 */
#include "SorvikCore/Engine/LiveSegmentStream.hpp"

#include "SorvikCore/Engine/LiveAudioFileReader.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Resamples interleaved stereo float; a no-op pass-through when the rates agree, so a file at
// the device rate reaches the graph bit for bit.
class StereoResampler {
public:
    StereoResampler(double inputRate, double outputRate) {
        // Rates are compared as whole hertz, so 44100.3 and 44100 count as equal; context_ then
        // stays null, which process() takes as pass-through.
        if (std::lround(inputRate) == std::lround(outputRate)) {
            return;
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&context_, &stereo, AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(outputRate)),
                                &stereo, AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(inputRate)), 0, nullptr) < 0 ||
            swr_init(context_) < 0) {
            // The destructor does not run for an object whose constructor throws, so the context
            // must be freed here.
            swr_free(&context_);
            throw std::runtime_error("Cannot set up the resampler");
        }
    }
    ~StereoResampler() { swr_free(&context_); }

    // Appends the resampled frames of `input` (all of it, or the resampler's tail when empty).
    void process(const float* input, std::size_t frames, std::vector<float>& output) {
        if (!context_) {
            output.insert(output.end(), input, input + frames * 2);
            return;
        }
        // An upper bound that includes frames the resampler still holds, so the output is sized by
        // it first and cut to what was really produced below.
        const int capacity = swr_get_out_samples(context_, static_cast<int>(frames));
        if (capacity <= 0) {
            return;
        }
        const std::size_t start = output.size();
        output.resize(start + static_cast<std::size_t>(capacity) * 2);
        auto* out = reinterpret_cast<uint8_t*>(output.data() + start);
        const auto* in = reinterpret_cast<const uint8_t*>(input);
        // A null input tells the converter to flush its tail. A negative result is an error and
        // adds no frames.
        const int produced = swr_convert(context_, &out, capacity, frames ? &in : nullptr, static_cast<int>(frames));
        output.resize(start + static_cast<std::size_t>(std::max(produced, 0)) * 2);
    }

private:
    SwrContext* context_ = nullptr;
};

} // namespace

LiveSegmentStream::LiveSegmentStream(Request request, std::unique_ptr<LiveAudioFileReader> reader, std::size_t ringFrames)
    : request_(std::move(request)), ringFrames_(std::max<std::size_t>(ringFrames, 4096)) {
    // Started in the body, once the other members are ready for run(). The reader belongs to the
    // thread from here on.
    thread_ = std::jthread([this, owned = std::move(reader)](std::stop_token stop) mutable { run(stop, std::move(owned)); });
}

LiveSegmentStream::~LiveSegmentStream() {
    // The stop token wakes a sleeping wait at once. thread_ is the last member, so it is joined
    // before the ring, mutex and condition it uses are destroyed.
    thread_.request_stop();
}

std::int64_t LiveSegmentStream::nanosecondsUntilDue() const noexcept {
    if (!request_.clock) {
        return 0;
    }
    const auto lookahead = static_cast<std::int64_t>(lookaheadSeconds * 1e9);
    // Zero or less means due. With a start at 20 s, a clock at 5 s and 8 s of lookahead, 7 s
    // remain.
    return static_cast<std::int64_t>(request_.startHostNanoseconds) - lookahead -
           static_cast<std::int64_t>(request_.clock->nowNanoseconds());
}

bool LiveSegmentStream::isPrimed() const noexcept {
    if (isFinished()) {
        return true;
    }
    const LockFreeRingBuffer<float>* ring = ring_.load(std::memory_order_acquire);
    if (!ring) {
        // Without a ring, a segment still far off needs no waiting for, but one already due has
        // yet to start filling.
        return nanosecondsUntilDue() > 0;
    }
    // Counted in samples: room for fewer than 1024 stereo frames is taken as full.
    return ring->writableCount() < 2 * 1024;
}

void LiveSegmentStream::waitForRoom(std::stop_token stop, const LockFreeRingBuffer<float>& ring) {
    // Full: sleep while a quarter of the ring plays out rather than polling, so a playing
    // segment wakes a few times a second and the ring never holds less than three quarters.
    const std::size_t refill = ring.capacity() / 4;
    const std::size_t room = ring.writableCount();
    // Samples are halved into frames. An empty-handed ring of 96,000 samples with no room has a
    // refill mark of 24,000, so at 48 kHz the wait is 12,000 frames, or 0.25 s.
    const double seconds = room >= refill ? 0 : double((refill - room) / 2) / std::max(request_.outputRate, 1.0);
    const auto wait = std::chrono::nanoseconds(std::clamp<std::int64_t>(std::int64_t(seconds * 1e9), 2'000'000, 500'000'000));
    std::unique_lock lock(waitMutex_);
    waitCondition_.wait_for(lock, stop, wait, [] { return false; });
}

void LiveSegmentStream::run(std::stop_token stop, std::unique_ptr<LiveAudioFileReader> reader) {
    {
        std::unique_lock lock(waitMutex_);
        while (!stop.stop_requested() && nanosecondsUntilDue() > 0) {
            // Short waits: the clock may be moved by hand.
            const auto wait = std::chrono::nanoseconds(std::clamp<std::int64_t>(nanosecondsUntilDue(), 1'000'000, 20'000'000));
            waitCondition_.wait_for(lock, stop, wait, [] { return false; });
        }
    }
    if (stop.stop_requested()) {
        finished_.store(true, std::memory_order_release);
        return;
    }
    ringStorage_ = std::make_unique<LockFreeRingBuffer<float>>(ringFrames_ * 2);
    LockFreeRingBuffer<float>& ring = *ringStorage_;
    // Published only after construction; the release pairs with the acquire in ring(), so the
    // audio thread sees a complete buffer.
    ring_.store(&ring, std::memory_order_release);
    std::vector<float> decoded;
    std::vector<float> resampled;
    std::size_t sent = 0;
    std::int64_t remainingOutput = request_.outputFrameCount;
    std::int64_t toDiscard = request_.firstSourceFrame;
    try {
        StereoResampler resampler(reader->sampleRate(), request_.outputRate);
        bool fileEnded = false;
        while (!stop.stop_requested() && remainingOutput > 0) {
            // Everything resampled has been sent: decode the next block, or leave if the tail was
            // the last of it.
            if (sent == resampled.size()) {
                resampled.clear();
                sent = 0;
                if (fileEnded) {
                    break;
                }
                decoded.clear();
                if (!reader->decodeNext(decoded)) {
                    fileEnded = true;
                    resampler.process(nullptr, 0, resampled);
                    continue;
                }
                auto frames = static_cast<std::int64_t>(decoded.size() / 2);
                // With a first frame of 1500 and blocks of 1024, the first block is dropped whole,
                // and the second loses 476 frames and passes on 548.
                const std::int64_t dropped = std::min(toDiscard, frames);
                toDiscard -= dropped;
                frames -= dropped;
                if (frames > 0) {
                    resampler.process(decoded.data() + dropped * 2, static_cast<std::size_t>(frames), resampled);
                }
                continue;
            }
            // sent and wanted count samples while remainingOutput counts frames, hence the
            // doubling here and the halving below.
            const std::size_t wanted =
                std::min<std::size_t>(resampled.size() - sent, static_cast<std::size_t>(remainingOutput) * 2);
            const std::size_t written = ring.write(resampled.data() + sent, wanted - wanted % 2);
            sent += written;
            remainingOutput -= static_cast<std::int64_t>(written / 2);
            if (written < wanted) {
                waitForRoom(stop, ring);
            } else if (remainingOutput == 0) {
                break;
            }
        }
    } catch (const std::exception&) {
        // A file that fails mid-way plays up to the failure and then falls silent.
    }
    // Comes after the last ring write, so a consumer that sees it set can also see all the samples
    // written.
    finished_.store(true, std::memory_order_release);
}
