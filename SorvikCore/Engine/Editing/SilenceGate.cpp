/*
 * Measures a stereo stream in fixed windows, takes the louder channel's level in each and turns
 * runs of quiet windows into padded spans. Blocks reach add, which carries an incomplete window
 * over in the pending buffers so that windows start at the same frames whatever the block sizes.
 * Each window either extends the open run or closes it at its own first frame. After the last add,
 * finish judges the leftover frames, then applies the minimum length, padding and edge rules,
 * which need the stream's full duration.
 */
#include "SorvikCore/Engine/Editing/SilenceGate.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr double windowSeconds = 0.01;
constexpr double levelFloorAmplitude = 0.000001;
// Stands in for the logarithm at or below the floor amplitude, where a window of zeros would give
// minus infinity.
constexpr double levelFloorDB = -96.0;
// A silence this close to either end of the source keeps that edge unpadded.
constexpr double edgeTolerance = 0.015;
// No window is longer than this, whatever the rate claims: such a window never completes, and
// the stream's end makes it the one partial window.
constexpr double longestWindow = 1.0e18;

// Sum of squares with independent partial sums, so the loop pipelines and vectorises
// without reassociation flags.
double sumOfSquares(const float* samples, std::size_t count) noexcept {
    constexpr std::size_t lanes = 8;
    float partial[lanes] = {};
    std::size_t index = 0;
    for (; index + lanes <= count; index += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const float sample = samples[index + lane];
            partial[lane] += sample * sample;
        }
    }
    double total = 0.0;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        total += partial[lane];
    }
    // Takes the samples that fill no whole group of lanes: of 441 samples, 55 rounds cover 440 and
    // this adds the last.
    for (; index < count; ++index) {
        const double sample = samples[index];
        total += sample * sample;
    }
    return total;
}

} // namespace

SilenceGate::SilenceGate(double sampleRate, const SilenceDetectorEngine::GateSettings& settings)
    : sampleRate_(sampleRate), settings_(settings), usable_(sampleRate > 0.0 && std::isfinite(sampleRate)) {
    if (!usable_) return;
    // At 48000 Hz a window is 480 frames; the lower bound of 1 keeps very low rates from giving an
    // empty window, on which add would loop forever.
    const double roundedWindow = std::max(std::round(sampleRate * windowSeconds), 1.0);
    windowLength_ = static_cast<std::size_t>(std::min(roundedWindow, longestWindow));
}

void SilenceGate::add(const float* left, const float* right, std::size_t frameCount) {
    if (!usable_ || frameCount == 0) return;
    std::size_t done = 0;
    // A window split across blocks is joined in the buffer first and summed in one call, so its
    // partial sums match those of an unsplit window.
    if (!pendingLeft_.empty()) {
        const std::size_t part = std::min(windowLength_ - pendingLeft_.size(), frameCount);
        pendingLeft_.insert(pendingLeft_.end(), left, left + part);
        pendingRight_.insert(pendingRight_.end(), right, right + part);
        done = part;
        if (pendingLeft_.size() < windowLength_) {
            frames_ += frameCount;
            return;
        }
        // frames_ still excludes this block here. With 300 frames pending and a block of 500, 180
        // complete a 480-frame window that starts at 300 + 180 - 480 = 0.
        window(pendingLeft_.data(), pendingRight_.data(), frames_ + done - windowLength_, windowLength_);
        pendingLeft_.clear();
        pendingRight_.clear();
    }
    for (; frameCount - done >= windowLength_; done += windowLength_)
        window(left + done, right + done, frames_ + done, windowLength_);
    pendingLeft_.assign(left + done, left + frameCount);
    pendingRight_.assign(right + done, right + frameCount);
    frames_ += frameCount;
}

void SilenceGate::window(const float* left, const float* right, std::size_t first, std::size_t count) {
    // The louder channel decides, so speech in one channel alone keeps the window from being
    // silent.
    const double louderMeanSquare =
        std::max(sumOfSquares(left, count), sumOfSquares(right, count)) / static_cast<double>(count);
    const double louderRMS = std::sqrt(louderMeanSquare);
    const double level = louderRMS > levelFloorAmplitude ? 20.0 * std::log10(louderRMS) : levelFloorDB;
    // A window exactly at the threshold counts as sound.
    if (level < settings_.thresholdDB) {
        if (open_) {
            ++open_->windowCount;
            open_->levelSum += level;
        } else {
            open_ = Run{first, 1, level, 0};
        }
    } else if (open_) {
        open_->endSample = first;
        closed_.push_back(*open_);
        open_.reset();
    }
}

std::vector<SilenceDetectorEngine::SilenceSpan> SilenceGate::finish() {
    std::vector<SilenceDetectorEngine::SilenceSpan> spans;
    if (!usable_ || frames_ == 0) return spans;
    // The stream's last window is what is left of it.
    if (!pendingLeft_.empty()) {
        window(pendingLeft_.data(), pendingRight_.data(), frames_ - pendingLeft_.size(), pendingLeft_.size());
        pendingLeft_.clear();
        pendingRight_.clear();
    }
    // Every frame fed has been counted by now, so the end edge can be recognised.
    const double duration = static_cast<double>(frames_) / sampleRate_;
    const auto close = [&](const Run& run, double silenceEnd, bool atEnd) {
        const double silenceStart = static_cast<double>(run.firstSample) / sampleRate_;
        // The minimum applies to the unpadded length. With the default settings, silence from 2.0
        // to 2.5 s passes at 0.5 s and becomes 2.1 to 2.4 s.
        if (silenceEnd - silenceStart < settings_.minSilenceDuration) return;
        const double paddedStart = silenceStart <= edgeTolerance ? silenceStart : silenceStart + settings_.speechPadding;
        const double paddedEnd =
            atEnd || duration - silenceEnd <= edgeTolerance ? silenceEnd : silenceEnd - settings_.speechPadding;
        if (paddedEnd - paddedStart >= shortestRegion) {
            const double start = std::max(paddedStart, 0.0);
            spans.push_back(SilenceDetectorEngine::SilenceSpan{
                start, std::max(paddedEnd, start),
                run.levelSum / static_cast<double>(std::max<std::size_t>(run.windowCount, 1))});
        }
    };
    // Closed runs were stored in time order and an open one can only be the last, so the spans
    // need no sorting.
    for (const Run& run : closed_) close(run, static_cast<double>(run.endSample) / sampleRate_, false);
    if (open_) close(*open_, duration, true);
    return spans;
}
