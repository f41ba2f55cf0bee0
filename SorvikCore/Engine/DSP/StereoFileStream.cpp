#include "SorvikCore/Engine/DSP/StereoFileStream.hpp"

#include <algorithm>
#include <utility>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"

namespace {

constexpr std::size_t decodeBlockFrames = 1 << 15;
// Blocks decoded ahead of the reader: about 2.7 s at 48 kHz.
constexpr std::size_t blocksAhead = 4;

// Ends the decoding from inside its sink once the stream is going.
struct DecodingStopped {};

} // namespace

StereoFileStream::StereoFileStream(std::filesystem::path url, std::optional<double> targetSampleRate)
    : thread_([this, url = std::move(url), targetSampleRate] { decode(url, targetSampleRate); }) {}

StereoFileStream::~StereoFileStream() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StereoFileStream::decode(std::filesystem::path url, std::optional<double> targetSampleRate) {
    std::exception_ptr failure;
    try {
        AudioDSPEngine::streamStereoBlocks(url, targetSampleRate, decodeBlockFrames,
                                           [this](const AudioDSPEngine::StereoBlock& block) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopped_ || discarding_ || ready_.size() < blocksAhead; });
                if (stopped_) throw DecodingStopped{};
                if (!sampleRate_) {
                    sampleRate_ = block.sampleRate;
                    changed_.notify_all();
                }
                if (discarding_) return;
                if (!spare_.empty()) {
                    chunk = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            chunk.left.assign(block.left, block.left + block.frameCount);
            chunk.right.assign(block.right, block.right + block.frameCount);
            chunk.frames = block.frameCount;
            chunk.taken = 0;
            {
                std::lock_guard lock(mutex_);
                if (discarding_) return;
                ready_.push_back(std::move(chunk));
            }
            changed_.notify_all();
        });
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
        if (chunk.taken == chunk.frames) {
            spare_.push_back(std::move(chunk));
            ready_.pop_front();
            changed_.notify_all();
        }
    }
    position_ += done;
    return done;
}

std::size_t StereoFileStream::read(float* left, float* right, std::size_t count) {
    return take(count, [left, right](const Chunk& chunk, std::size_t at, std::size_t part) {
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
    }
    changed_.notify_all();
}

void StereoFileStream::finish() {
    discardRest();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return decoded_; });
    if (failure_) std::rethrow_exception(failure_);
}
