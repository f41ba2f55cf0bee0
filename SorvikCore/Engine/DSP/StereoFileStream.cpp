#include "SorvikCore/Engine/DSP/StereoFileStream.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"

namespace {

constexpr std::size_t decodeBlockFrames = 1 << 15;
// Frames decoded ahead of the reader: four blocks, about 2.7 s at 48 kHz.
constexpr std::size_t framesAhead = 4 * decodeBlockFrames;
// Of a span the reader has not come to yet, only this many: a reading of pieces far apart
// waits between them holding little.
constexpr std::size_t headStartFrames = 1 << 13;
// A reading of spans decodes in smaller blocks from smaller packets than a whole file, and one
// that keeps little in small ones: the decoder's own buffers would be most of what it holds.
constexpr std::size_t spansBlockFrames = 1 << 14;
constexpr AudioDSPEngine::ReadSizes spansReadSizes{1 << 16, 1 << 16};
constexpr std::size_t smallReadingFrames = 1 << 16;
constexpr std::size_t smallBlockFrames = 1 << 12;
constexpr AudioDSPEngine::ReadSizes smallReadSizes{1 << 15, 1 << 14};

// Ends the decoding from inside its sink once the stream is going.
struct DecodingStopped {};

// Decodings that keep no more than they may decode ahead never wait for their reader, so they
// can take turns without a reader waiting on one that waits on it: slivers stacked at one place
// decode a few at a time instead of all at once, each holding its decoder only for its turn.
class DecodingTurns {
public:
    // False when `stopped` (read under the turns' lock) came first.
    bool take(const bool& stopped) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped || taken_ < limit_; });
        if (stopped) return false;
        ++taken_;
        return true;
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            --taken_;
        }
        changed_.notify_all();
    }
    // Sets `stopped` under the turns' lock and wakes the waiting.
    void stop(bool& stopped) {
        {
            std::lock_guard lock(mutex_);
            stopped = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int taken_ = 0;
    const int limit_ = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
};

DecodingTurns& decodingTurns() {
    static DecodingTurns turns;
    return turns;
}

std::size_t keptFrames(const StereoFileStream::Reading& reading) {
    std::size_t frames = 0;
    for (const auto& span : reading.spans)
        frames += std::min(span.end - std::min(span.begin, span.end), std::numeric_limits<std::size_t>::max() - frames);
    return frames;
}

} // namespace

StereoFileStream::StereoFileStream(std::filesystem::path url, std::optional<double> targetSampleRate)
    : reading_{{{0, std::numeric_limits<std::size_t>::max()}}, true},
      blockFrames_(decodeBlockFrames),
      readSizes_{},
      takesTurns_(false),
      thread_([this, url = std::move(url), targetSampleRate] { decode(url, targetSampleRate); }) {}

StereoFileStream::StereoFileStream(std::filesystem::path url, std::optional<double> targetSampleRate, Reading reading)
    : reading_(std::move(reading)),
      blockFrames_(keptFrames(reading_) <= smallReadingFrames ? smallBlockFrames : spansBlockFrames),
      readSizes_(keptFrames(reading_) <= smallReadingFrames ? smallReadSizes : spansReadSizes),
      takesTurns_(keptFrames(reading_) <= headStartFrames),
      thread_([this, url = std::move(url), targetSampleRate] { decode(url, targetSampleRate); }) {}

StereoFileStream::~StereoFileStream() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (takesTurns_) decodingTurns().stop(turnCancelled_);
    if (thread_.joinable()) thread_.join();
}

void StereoFileStream::decode(std::filesystem::path url, std::optional<double> targetSampleRate) {
    if (takesTurns_ && !decodingTurns().take(turnCancelled_)) {
        std::lock_guard lock(mutex_);
        decoded_ = true;
        return;
    }
    decodeFile(url, targetSampleRate);
    if (takesTurns_) decodingTurns().give();
}

void StereoFileStream::decodeFile(const std::filesystem::path& url, std::optional<double> targetSampleRate) {
    std::exception_ptr failure;
    std::size_t decoded = 0; // file frames handed over so far
    std::size_t span = 0;
    try {
        AudioDSPEngine::streamStereoBlocks(
            url, targetSampleRate, blockFrames_,
            [&](const AudioDSPEngine::StereoBlock& block) {
                {
                    std::lock_guard lock(mutex_);
                    if (stopped_) throw DecodingStopped{};
                    if (!sampleRate_) {
                        sampleRate_ = block.sampleRate;
                        changed_.notify_all();
                    }
                }
                for (std::size_t at = 0; at < block.frameCount;) {
                    const std::size_t frame = decoded + at;
                    while (span < reading_.spans.size() && frame >= reading_.spans[span].end) ++span;
                    if (span == reading_.spans.size()) {
                        if (!reading_.toTheEnd) throw DecodingStopped{};
                        break; // decoded on without being kept
                    }
                    const Span& next = reading_.spans[span];
                    const bool inside = frame >= next.begin;
                    const std::size_t count = std::min(block.frameCount - at, (inside ? next.end : next.begin) - frame);
                    queue(inside ? block.left + at : nullptr, inside ? block.right + at : nullptr, count, next.begin);
                    at += count;
                }
                decoded += block.frameCount;
            },
            readSizes_);
    } catch (const DecodingStopped&) {
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        failure_ = failure;
        decoded_ = true;
    }
    changed_.notify_all();
}

void StereoFileStream::queue(const float* left, const float* right, std::size_t count, std::size_t spanBegin) {
    Chunk chunk;
    {
        std::unique_lock lock(mutex_);
        if (left)
            changed_.wait(lock, [&] {
                return stopped_ || discarding_ ||
                       readyFrames_ < (position_ >= spanBegin ? framesAhead : headStartFrames);
            });
        if (stopped_ || (discarding_ && !reading_.toTheEnd)) throw DecodingStopped{};
        if (discarding_) return;
        if (!left) {
            // Passed over: nothing to hold but the count.
            if (!ready_.empty() && !ready_.back().kept) {
                ready_.back().frames += count;
            } else {
                chunk.frames = count;
                chunk.kept = false;
                ready_.push_back(std::move(chunk));
            }
            lock.unlock();
            changed_.notify_all();
            return;
        }
        if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    chunk.left.assign(left, left + count);
    chunk.right.assign(right, right + count);
    chunk.frames = count;
    chunk.taken = 0;
    chunk.kept = true;
    {
        std::lock_guard lock(mutex_);
        if (discarding_) return;
        readyFrames_ += count;
        ready_.push_back(std::move(chunk));
    }
    changed_.notify_all();
}

double StereoFileStream::sampleRate() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return sampleRate_.has_value() || decoded_; });
    if (!sampleRate_) {
        if (failure_) std::rethrow_exception(failure_);
        return 0;
    }
    return *sampleRate_;
}

bool StereoFileStream::waitForFrames(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !ready_.empty() || decoded_; });
    if (!ready_.empty()) return true;
    if (failure_) std::rethrow_exception(failure_);
    return false;
}

template <typename Take>
std::size_t StereoFileStream::take(std::size_t count, Take&& copy) {
    std::size_t done = 0;
    std::unique_lock lock(mutex_);
    while (done < count && waitForFrames(lock)) {
        Chunk& chunk = ready_.front();
        const std::size_t part = std::min(count - done, chunk.frames - chunk.taken);
        copy(chunk, done, part);
        chunk.taken += part;
        done += part;
        position_ += part;
        if (chunk.kept) readyFrames_ -= part;
        if (chunk.taken == chunk.frames) {
            if (chunk.kept) spare_.push_back(std::move(chunk));
            ready_.pop_front();
            changed_.notify_all();
        }
    }
    return done;
}

std::size_t StereoFileStream::read(float* left, float* right, std::size_t count) {
    return take(count, [left, right](const Chunk& chunk, std::size_t at, std::size_t part) {
        if (!chunk.kept) {
            std::fill_n(left + at, part, 0.0f);
            std::fill_n(right + at, part, 0.0f);
            return;
        }
        std::copy_n(chunk.left.data() + chunk.taken, part, left + at);
        std::copy_n(chunk.right.data() + chunk.taken, part, right + at);
    });
}

std::size_t StereoFileStream::skip(std::size_t count) {
    return take(count, [](const Chunk&, std::size_t, std::size_t) {});
}

void StereoFileStream::discardRest() {
    {
        std::lock_guard lock(mutex_);
        discarding_ = true;
        ready_.clear();
        spare_.clear();
        readyFrames_ = 0;
    }
    changed_.notify_all();
}

void StereoFileStream::finish() {
    discardRest();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return decoded_; });
    if (failure_) std::rethrow_exception(failure_);
}
