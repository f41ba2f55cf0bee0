#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"

// The samples AudioDSPEngine::loadStereoBuffer decodes from one file, read forward piece by
// piece while a thread of its own decodes a few blocks ahead: a file of any length in a little
// memory, and its decoding beside the caller's work.
class StereoFileStream {
public:
    // Frames [begin, end) of the file.
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    // What a reader that knows its reads in advance will read: the frames of `spans` (in order,
    // apart), skipping the frames between them. Only those are kept, so a reader of a few short
    // pieces holds a few short pieces, and one that keeps little decodes in small blocks. After
    // the last span the decoding runs on to the file's end, or, without `toTheEnd`, stops there.
    struct Reading {
        std::vector<Span> spans;
        bool toTheEnd = true;
    };

    // Starts decoding at once, every frame read. Failures come from the reads.
    StereoFileStream(std::filesystem::path url, std::optional<double> targetSampleRate);
    // As above, for a reader that reads `reading`'s spans and skips the rest; reading a frame
    // outside them gives silence.
    StereoFileStream(std::filesystem::path url, std::optional<double> targetSampleRate, Reading reading);
    // Ends the decoding where it is.
    ~StereoFileStream();
    StereoFileStream(const StereoFileStream&) = delete;
    StereoFileStream& operator=(const StereoFileStream&) = delete;

    // The rate the samples carry (loadStereoBuffer's label); waits for the first block.
    double sampleRate();
    // Up to `count` frames into each channel; fewer only at the file's end, then 0. Throws what
    // the decoding throws (AudioDSPError) once the frames before the failure have been read.
    std::size_t read(float* left, float* right, std::size_t count);
    // As read, without keeping the frames.
    std::size_t skip(std::size_t count);
    // Frames read or skipped so far.
    std::size_t position() const noexcept { return position_; }

    // Nothing more will be read: the rest is decoded without being kept, so a file damaged
    // beyond what was read still fails as it does when decoded whole (see finish()); a reading
    // that stops after its spans stops now.
    void discardRest();
    // Waits until the file is decoded to its end (or the reading stopped) and throws what the
    // decoding threw.
    void finish();

private:
    // Frames decoded ahead, or frames passed over without being kept (no samples).
    struct Chunk {
        std::vector<float> left, right;
        std::size_t frames = 0;
        std::size_t taken = 0;
        bool kept = true;
    };

    void decode(std::filesystem::path url, std::optional<double> targetSampleRate);
    void decodeFile(const std::filesystem::path& url, std::optional<double> targetSampleRate);
    // Queues `count` decoded frames of the span from file frame `spanBegin` on, or as many
    // passed over where `left` is null.
    void queue(const float* left, const float* right, std::size_t count, std::size_t spanBegin);
    // Waits for frames or the end; false at the end (after rethrowing a failure).
    bool waitForFrames(std::unique_lock<std::mutex>& lock);
    template <typename Take>
    std::size_t take(std::size_t count, Take&& copy);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> ready_;
    std::vector<Chunk> spare_;
    std::size_t readyFrames_ = 0; // kept frames in ready_ not read yet
    const Reading reading_;
    const std::size_t blockFrames_;
    const AudioDSPEngine::ReadSizes readSizes_;
    const bool takesTurns_;      // a short reading decodes in its turn among the others
    bool turnCancelled_ = false; // under the turns' own lock
    std::optional<double> sampleRate_;
    std::exception_ptr failure_;
    bool decoded_ = false;  // the decoding has ended, by the file's end or a failure
    bool stopped_ = false;  // the stream is going: the decoding stops at its next block
    bool discarding_ = false;
    std::size_t position_ = 0; // written by the reader under the lock
    std::jthread thread_;
};
