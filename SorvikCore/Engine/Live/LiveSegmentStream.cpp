#include "SorvikCore/Engine/Live/LiveSegmentStream.hpp"

#include "SorvikCore/Engine/Live/LiveAudioFileReader.hpp"
#include "SorvikCore/Engine/Live/LiveDecoderPool.hpp"
#include "SorvikCore/Engine/Live/LiveSourceProbe.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// A segment plays at most an unsigned 32-bit count of source frames.
constexpr std::int64_t maximumSegmentFrames = 4294967295LL;
// How long one slice of a decoder's work runs before the pool looks at the others again.
constexpr auto sliceDuration = std::chrono::milliseconds(20);

// Resamples interleaved stereo float; a no-op pass-through when the rates agree, so a file at
// the device rate reaches the graph bit for bit.
class StereoResampler {
public:
    StereoResampler(double inputRate, double outputRate) {
        if (std::lround(inputRate) == std::lround(outputRate)) {
            return;
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&context_, &stereo, AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(outputRate)),
                                &stereo, AV_SAMPLE_FMT_FLT, static_cast<int>(std::lround(inputRate)), 0, nullptr) < 0 ||
            swr_init(context_) < 0) {
            swr_free(&context_);
            throw std::runtime_error("Cannot set up the resampler");
        }
    }
    ~StereoResampler() { swr_free(&context_); }
    StereoResampler(const StereoResampler&) = delete;
    StereoResampler& operator=(const StereoResampler&) = delete;

    // Appends the resampled frames of `input` (all of it, or the resampler's tail when empty).
    void process(const float* input, std::size_t frames, std::vector<float>& output) {
        if (!context_) {
            output.insert(output.end(), input, input + frames * 2);
            return;
        }
        const int capacity = swr_get_out_samples(context_, static_cast<int>(frames));
        if (capacity <= 0) {
            return;
        }
        const std::size_t start = output.size();
        output.resize(start + static_cast<std::size_t>(capacity) * 2);
        auto* out = reinterpret_cast<uint8_t*>(output.data() + start);
        const auto* in = reinterpret_cast<const uint8_t*>(input);
        const int produced = swr_convert(context_, &out, capacity, frames ? &in : nullptr, static_cast<int>(frames));
        output.resize(start + static_cast<std::size_t>(std::max(produced, 0)) * 2);
    }

private:
    SwrContext* context_ = nullptr;
};

} // namespace

std::optional<LiveSegmentStream::Frames> LiveSegmentStream::framesFor(const LiveSourceFacts& facts, double sourceSeconds,
                                                                      double remainingSeconds, double outputRate) {
    const double sourceRate = facts.sampleRate;
    if (!(sourceRate > 0)) {
        return std::nullopt;
    }
    const std::int64_t firstFrame = std::llround(sourceRate * sourceSeconds);
    const std::int64_t length = facts.lengthFrames;
    if (length >= 0 && firstFrame >= length) {
        return std::nullopt;
    }
    std::int64_t frameCount = std::llround(sourceRate * std::max(remainingSeconds, 0.01));
    if (length >= 0) {
        frameCount = std::min(length - firstFrame, frameCount);
    }
    frameCount = std::min(frameCount, maximumSegmentFrames);
    if (frameCount <= 0) {
        return std::nullopt;
    }
    return Frames{firstFrame, std::llround(static_cast<double>(frameCount) * outputRate / sourceRate)};
}

// The decoding side, worked by the pool. The handle and the pool share it; it frees its file and
// buffers on a pool thread once it is played out, dropped or finished.
class LiveSegmentStream::Decoder final : public LiveDecoderPool::Job {
public:
    Decoder(Request request, std::size_t ringFrames, LiveDecoderPool& pool, LiveSourceCatalog& catalog)
        : request_(std::move(request)), ringFrames_(std::max<std::size_t>(ringFrames, 4096)), pool_(pool),
          catalog_(catalog) {}

    Plan plan(std::uint64_t now) const noexcept override {
        if (isDropped_.load(std::memory_order_acquire) || isDrained_.load(std::memory_order_acquire)) {
            return {true, 0, 0};
        }
        const std::uint64_t start = request_.startHostNanoseconds;
        if (finished_.load(std::memory_order_acquire)) {
            // Decoding is over; the ring stays until it has been played out.
            return {false, std::numeric_limits<std::uint64_t>::max(), 0};
        }
        const LockFreeRingBuffer<float>* ring = ring_.load(std::memory_order_acquire);
        if (!ring) {
            const auto lookahead = static_cast<std::uint64_t>(lookaheadSeconds * 1e9);
            return {false, start > lookahead ? start - lookahead : 0, start};
        }
        // Buffered audio plays out from the segment's start on.
        const double buffered = double(ring->readableCount() / 2) / std::max(request_.outputRate, 1.0);
        const std::uint64_t dry = std::max(start, now) + static_cast<std::uint64_t>(buffered * 1e9);
        // Refill once a quarter of the ring is free, so a playing segment is worked a few times a second.
        const std::size_t refill = ring->capacity() / 4;
        const std::size_t room = ring->writableCount();
        if (room >= refill || !isFilled_ || (isTopUpAsked_.load(std::memory_order_acquire) && room >= 2 * 1024)) {
            return {false, now, dry};
        }
        const double untilRoom = double((refill - room) / 2) / std::max(request_.outputRate, 1.0);
        return {false, std::max(start, now) + static_cast<std::uint64_t>(untilRoom * 1e9), dry};
    }

    void work(std::stop_token stop) override {
        if (!ring_.load(std::memory_order_acquire) && !open()) {
            finish();
            return;
        }
        LockFreeRingBuffer<float>& ring = *ringStorage_;
        const auto sliceEnd = std::chrono::steady_clock::now() + sliceDuration;
        try {
            while (!stop.stop_requested() && !isDropped_.load(std::memory_order_acquire) && remainingOutput_ > 0) {
                if (sent_ == pending_.size()) {
                    pending_.clear();
                    sent_ = 0;
                    if (fileEnded_ || std::chrono::steady_clock::now() >= sliceEnd) {
                        break;
                    }
                    decodeMore();
                    continue;
                }
                const std::size_t wanted =
                    std::min<std::size_t>(pending_.size() - sent_, static_cast<std::size_t>(remainingOutput_) * 2);
                const std::size_t written = ring.write(pending_.data() + sent_, wanted - wanted % 2);
                sent_ += written;
                remainingOutput_ -= static_cast<std::int64_t>(written / 2);
                if (written < wanted) {
                    isFilled_ = true;
                    isTopUpAsked_.store(false, std::memory_order_release);
                    return; // full: the pool comes back once a quarter has played out
                }
                isFilled_ = false;
            }
        } catch (const std::exception&) {
            // A file that fails mid-way plays up to the failure and then falls silent.
            finish();
            return;
        }
        if (remainingOutput_ == 0 || (fileEnded_ && sent_ == pending_.size())) {
            finish();
        }
    }

    void retire() noexcept override {
        // The audio thread reads the ring no more (played out), or the handle is gone (dropped).
        reader_.reset();
        resampler_.reset();
        pending_ = {};
        decoded_ = {};
        std::unique_ptr<LockFreeRingBuffer<float>> ring;
        {
            const std::lock_guard lock(mainThreadReadMutex_);
            ring_.store(nullptr, std::memory_order_release);
            ring = std::move(ringStorage_);
        }
        pool_.giveBackRing(std::move(ring));
    }

    bool isPrimed() const noexcept {
        const std::lock_guard lock(mainThreadReadMutex_);
        if (finished_.load(std::memory_order_acquire) || isDrained_.load(std::memory_order_acquire)) {
            return true;
        }
        const LockFreeRingBuffer<float>* ring = ring_.load(std::memory_order_acquire);
        if (!ring) {
            const auto lookahead = static_cast<std::int64_t>(lookaheadSeconds * 1e9);
            return request_.clock &&
                   static_cast<std::int64_t>(request_.startHostNanoseconds) - lookahead >
                       static_cast<std::int64_t>(request_.clock->nowNanoseconds());
        }
        if (ring->writableCount() < 2 * 1024) {
            return true;
        }
        // The pool refills once a quarter is free; asked, it tops the ring up now.
        isTopUpAsked_.store(true, std::memory_order_release);
        return false;
    }

    const Request request_;
    const std::size_t ringFrames_;
    LiveDecoderPool& pool_;
    LiveSourceCatalog& catalog_;
    std::atomic<LockFreeRingBuffer<float>*> ring_{nullptr};
    std::atomic<bool> finished_{false};
    std::atomic<bool> isSkipped_{false};
    std::atomic<bool> isDrained_{false};
    std::atomic<bool> isDropped_{false};
    std::atomic<std::int64_t> resolvedFrames_{-1};
    mutable std::atomic<bool> isTopUpAsked_{false};

private:
    // The main thread's look at the ring (isPrimed) against its release; never the audio thread's.
    mutable std::mutex mainThreadReadMutex_;

    bool open() {
        reader_ = LiveSourceProbe::open(request_.path, catalog_);
        if (!reader_) {
            return false;
        }
        const LiveSourceFacts facts{reader_->sampleRate(), reader_->lengthFrames()};
        const auto frames = framesFor(facts, request_.sourceSeconds, request_.remainingSeconds, request_.outputRate);
        if (!frames) {
            return false;
        }
        try {
            resampler_ = std::make_unique<StereoResampler>(facts.sampleRate, request_.outputRate);
            toDiscard_ = frames->firstSourceFrame;
            if (toDiscard_ > 0 && reader_->seekExactly(toDiscard_)) {
                toDiscard_ = 0;
            }
        } catch (const std::exception&) {
            return false;
        }
        remainingOutput_ = frames->outputFrameCount;
        resolvedFrames_.store(frames->outputFrameCount, std::memory_order_release);
        ringStorage_ = pool_.takeRing(ringFrames_ * 2);
        ring_.store(ringStorage_.get(), std::memory_order_release);
        return true;
    }

    void decodeMore() {
        decoded_.clear();
        if (!reader_->decodeNext(decoded_)) {
            fileEnded_ = true;
            resampler_->process(nullptr, 0, pending_);
            return;
        }
        auto frames = static_cast<std::int64_t>(decoded_.size() / 2);
        const std::int64_t dropped = std::min(toDiscard_, frames);
        toDiscard_ -= dropped;
        frames -= dropped;
        if (frames > 0) {
            resampler_->process(decoded_.data() + dropped * 2, static_cast<std::size_t>(frames), pending_);
        }
    }

    void finish() noexcept {
        if (!ring_.load(std::memory_order_acquire)) {
            isSkipped_.store(true, std::memory_order_release);
            resolvedFrames_.store(0, std::memory_order_release);
        }
        // The file is no longer needed; the ring stays until it has been played out.
        reader_.reset();
        resampler_.reset();
        pending_ = {};
        decoded_ = {};
        finished_.store(true, std::memory_order_release);
    }

    std::unique_ptr<LiveAudioFileReader> reader_;
    std::unique_ptr<StereoResampler> resampler_;
    std::unique_ptr<LockFreeRingBuffer<float>> ringStorage_;
    std::vector<float> decoded_;
    std::vector<float> pending_; // resampled, not yet in the ring
    std::size_t sent_ = 0;
    std::int64_t remainingOutput_ = 0;
    std::int64_t toDiscard_ = 0;
    bool fileEnded_ = false;
    bool isFilled_ = false;
};

LiveSegmentStream::LiveSegmentStream(Request request, std::size_t ringFrames, LiveDecoderPool& pool,
                                     LiveSourceCatalog& catalog)
    : decoder_(std::make_shared<Decoder>(std::move(request), ringFrames, pool, catalog)) {}

LiveSegmentStream::~LiveSegmentStream() {
    // No wake: a playback drops hundreds at once, and the pool looks again within 20 ms.
    decoder_->isDropped_.store(true, std::memory_order_release);
}

std::shared_ptr<LiveDecoderPool::Job> LiveSegmentStream::job() const { return decoder_; }

LockFreeRingBuffer<float>* LiveSegmentStream::ring() noexcept { return decoder_->ring_.load(std::memory_order_acquire); }

void LiveSegmentStream::markDrained() noexcept { decoder_->isDrained_.store(true, std::memory_order_release); }

bool LiveSegmentStream::isDrained() const noexcept { return decoder_->isDrained_.load(std::memory_order_acquire); }

bool LiveSegmentStream::isFinished() const noexcept { return decoder_->finished_.load(std::memory_order_acquire); }

std::int64_t LiveSegmentStream::resolvedFrameCount() const noexcept {
    return decoder_->resolvedFrames_.load(std::memory_order_acquire);
}

bool LiveSegmentStream::isSkipped() const noexcept { return decoder_->isSkipped_.load(std::memory_order_acquire); }

bool LiveSegmentStream::isPrimed() const noexcept { return decoder_->isPrimed(); }
