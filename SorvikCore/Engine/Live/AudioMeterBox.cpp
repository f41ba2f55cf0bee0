/*
 * Measures playback buffers for peak, RMS and loudness and keeps the latest values for readers on
 * other threads. updatePlaybackBuffer filters the samples, stores each buffer's energy in a ring
 * and sums the ring over 0.4 s and 3 s. A reset does not touch the ring itself: it raises a
 * counter, and the next measurement clears the ring. The measuring side merely tries the lock and
 * so does not wait for a reader.
 */
#include "SorvikCore/Engine/Live/AudioMeterBox.hpp"

#include <algorithm>
#include <cmath>

namespace {

// BS.1770 loudness of a mean square, ungated, floored at -70 LUFS.
double loudnessOf(double energy, std::int64_t frames) noexcept {
    if (frames <= 0) {
        return -70.0;
    }
    const double meanSquare = energy / static_cast<double>(frames);
    // Near silence stops here, before the logarithm runs to minus infinity; NaN fails the
    // comparison too and gives -70.
    if (!(meanSquare > 1e-12)) {
        return -70.0;
    }
    // A mean square of 0.01 gives -20 - 0.691 = -20.691 LUFS.
    return std::max(10.0 * std::log10(meanSquare) - 0.691, -70.0);
}

// Divides by frameCount, which must not be 0; updatePlaybackBuffer returns early for an empty
// buffer.
float rmsOf(const float* samples, std::size_t frameCount) noexcept {
    double sum = 0;
    for (std::size_t index = 0; index < frameCount; ++index) {
        sum += static_cast<double>(samples[index]) * samples[index];
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(frameCount)));
}

} // namespace

AudioMeterBox::AudioMeterBox() : history_(std::make_unique<HistoryEntry[]>(historyCapacity)) {
    configure(48000);
}

double AudioMeterBox::levelDB(float linear) noexcept {
    // 0.00001 is -100 dB, already below the -96 dB floor, so the shortcut changes no result. NaN
    // ends here as well.
    if (!(linear > 0.00001f)) {
        return -96.0;
    }
    return std::max(20.0 * std::log10(static_cast<double>(linear)), -96.0);
}

double AudioMeterBox::peakOf(const float* samples, std::size_t frameCount) noexcept {
    float peak = 0;
    for (std::size_t index = 0; index < frameCount; ++index) {
        peak = std::max(peak, std::fabs(samples[index]));
    }
    return peak;
}

void AudioMeterBox::configure(double sampleRate) noexcept {
    configuredRate_ = sampleRate;
    shelfL_ = DoubleBiquadFilter::kWeightingHighShelf(sampleRate);
    rlbL_ = DoubleBiquadFilter::kWeightingRLBHighPass(sampleRate);
    // The copies share the coefficients but keep their own filter state, which the two channels
    // need.
    shelfR_ = shelfL_;
    rlbR_ = rlbL_;
}

void AudioMeterBox::clearHistory() noexcept {
    historyStart_ = 0;
    historyCount_ = 0;
    totalHistoryFrames_ = 0;
}

// Needs at least one entry; both callers make sure of that.
void AudioMeterBox::dropOldest() noexcept {
    totalHistoryFrames_ -= history_[historyStart_].frames;
    historyStart_ = (historyStart_ + 1) % historyCapacity;
    --historyCount_;
}

void AudioMeterBox::appendHistory(double energy, std::int64_t frames) noexcept {
    if (historyCount_ == historyCapacity) {
        dropOldest();
    }
    // The slot after the newest entry, wrapped around: in a ring of 4 with start 3 and count 2 it
    // is (3 + 2) % 4 = 1.
    history_[(historyStart_ + historyCount_) % historyCapacity] = {energy, frames};
    ++historyCount_;
    totalHistoryFrames_ += frames;
}

void AudioMeterBox::updatePlaybackBuffer(const float* left, const float* right, std::size_t frameCount,
                                         double sampleRate) noexcept {
    if (frameCount == 0 || !left) {
        return;
    }
    // Mono is measured as two equal channels, so its energy counts twice, 3 dB above a single
    // channel.
    const float* rightSamples = right ? right : left;
    const float peakL = static_cast<float>(peakOf(left, frameCount));
    const float rmsL = rmsOf(left, frameCount);
    const float peakR = right ? static_cast<float>(peakOf(right, frameCount)) : peakL;
    const float rmsR = right ? rmsOf(right, frameCount) : rmsL;

    const std::uint64_t generation = resetGeneration_.load(std::memory_order_acquire);
    if (generation != seenGeneration_) {
        seenGeneration_ = generation;
        clearHistory();
    }
    // A difference of up to 1 Hz or a rate below 8000 keeps the current filters. After a change
    // the history goes, as its frames were counted at the old rate.
    if (std::fabs(sampleRate - configuredRate_) > 1.0 && sampleRate >= 8000) {
        configure(sampleRate);
        clearHistory();
    }
    double energy = 0;
    for (std::size_t frame = 0; frame < frameCount; ++frame) {
        const double yL = rlbL_.process(shelfL_.process(left[frame]));
        const double yR = rlbR_.process(shelfR_.process(rightSamples[frame]));
        energy += yL * yL + yR * yR;
    }
    appendHistory(energy, static_cast<std::int64_t>(frameCount));

    const auto shortTermLimit = static_cast<std::int64_t>(3.0 * configuredRate_);
    // One entry stays in any case, so a single buffer longer than 3 s still gives a value.
    while (totalHistoryFrames_ > shortTermLimit && historyCount_ >= 2) {
        dropOldest();
    }
    const auto momentaryLimit = static_cast<std::int64_t>(0.4 * configuredRate_);
    double momentaryEnergy = 0;
    double shortTermEnergy = 0;
    std::int64_t momentaryFrames = 0;
    for (std::size_t back = 0; back < historyCount_; ++back) {
        const HistoryEntry& entry = history_[(historyStart_ + historyCount_ - 1 - back) % historyCapacity];
        // Whole buffers are added, newest first, until the window is full. At 48 kHz the limit is
        // 19200 frames, so buffers of 1024 give 19 of them, 19456 frames, and the mean is taken
        // over those.
        if (momentaryFrames < momentaryLimit) {
            momentaryEnergy += entry.energy;
            momentaryFrames += entry.frames;
        }
        shortTermEnergy += entry.energy;
    }

    AudioMeterSnapshot values;
    values.leftPeakDB = levelDB(peakL);
    values.rightPeakDB = levelDB(peakR);
    values.leftRMSDB = levelDB(rmsL);
    values.rightRMSDB = levelDB(rmsR);
    values.momentaryLUFS = loudnessOf(momentaryEnergy, momentaryFrames);
    values.shortTermLUFS = loudnessOf(shortTermEnergy, totalHistoryFrames_);
    values.isClipping = std::max(peakL, peakR) >= 0.99f;

    // If the lock is taken, this snapshot is dropped; the energy is already in the history and
    // counts in the next one.
    std::unique_lock lock(lock_, std::try_to_lock);
    // A reset that came in while this buffer was measured wins over its values.
    if (lock.owns_lock() && resetGeneration_.load(std::memory_order_relaxed) == generation) {
        values.inputPeakDB = snapshot_.inputPeakDB;
        snapshot_ = values;
    }
}

void AudioMeterBox::updateInputPeak(double peakDB) noexcept {
    inputPeakDB_.store(peakDB, std::memory_order_relaxed);
}

void AudioMeterBox::resetPlaybackMeters() {
    std::lock_guard lock(lock_);
    // Raised under the lock, so a measurement begun before the reset either publishes first and is
    // overwritten here, or sees the new count and gives way.
    resetGeneration_.fetch_add(1, std::memory_order_acq_rel);
    AudioMeterSnapshot rest = AudioMeterSnapshot::silent();
    rest.inputPeakDB = snapshot_.inputPeakDB;
    snapshot_ = rest;
}

AudioMeterSnapshot AudioMeterBox::snapshot() const {
    AudioMeterSnapshot copy;
    {
        std::lock_guard lock(lock_);
        copy = snapshot_;
    }
    // The input peak has its own atomic, so recording updates it without the lock and it is
    // current even if no playback is measured.
    copy.inputPeakDB = inputPeakDB_.load(std::memory_order_relaxed);
    return copy;
}
