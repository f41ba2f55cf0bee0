// The offline mastering chain. Every stage is one pass over the frames in 64-bit arithmetic
// (the soft clip in 32-bit), working in place on one copy of the audio.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <utility>
#include <vector>

#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/FiniteSample.hpp"
#include "SorvikCore/Engine/DSP/LoudnessMeter.hpp"
#include "SorvikCore/Engine/DSP/PrefaultedChannel.hpp"
#include "SorvikCore/Engine/DSP/StereoBlockPipeline.hpp"
#include "SorvikCore/Engine/DSP/StereoBiquadFilter.hpp"
#include "SorvikCore/Engine/DSP/DoubleBiquadFilter.hpp"

namespace {

constexpr double highPassQ = 0.7071067811865476; // 1/√2: Butterworth
constexpr double gateFloorAttenuationDB = -36.0;
constexpr double gateAttackSeconds = 0.004;
constexpr double gateReleaseSeconds = 0.09;
constexpr double gateHoldSeconds = 0.05;
constexpr double presenceFrequencyHz = 3200.0;
constexpr double presenceQ = 1.1;
constexpr double smallestBandGainDB = 0.05;
constexpr double sibilanceFrequencyHz = 6800.0;
constexpr double sibilanceQ = 2.0;
constexpr double deEsserEnvelopeSeconds = 0.008;
constexpr double deEsserThreshold = 0.045;
constexpr double deEsserFullReductionSpan = 0.135;
constexpr double deEsserAmountScale = 0.7;
constexpr double deEsserLargestAmount = 0.75;
constexpr double deEsserSmallestAmount = 0.01;
constexpr double compressorAttackSeconds = 0.01;
constexpr double compressorReleaseSeconds = 0.12;
constexpr double compressorHalfKneeDB = 3.0;
constexpr double compressorLevelFloor = 1e-6;
constexpr double compressorFloorDB = -96.0;
constexpr double compressorSmallestRatio = 1.01;
constexpr double normalizeSilenceLUFS = -65.0;
constexpr int normalizePasses = 2;
constexpr double normalizeStopBandLU = 0.15;
constexpr double normalizeLargestGainDB = 36.0;
constexpr double ceilingWithoutLimiterDB = -0.3;
constexpr double softClipHighestCeilingDB = -0.05;
constexpr float softClipKnee = 0.85f;
constexpr float softClipSmallestRange = 1e-4f;

// exp(-1 / max(fs·T, 1)); a time that is not a number acts as the shortest.
double onePoleCoefficient(double sampleRate, double seconds) {
    const double frames = sampleRate * seconds;
    return std::exp(-1.0 / (frames > 1.0 ? frames : 1.0));
}

// A section whose design produced non-finite coefficients (a Q that is not a number) would
// turn every sample into one; it passes the audio through instead.
DoubleBiquadFilter usable(DoubleBiquadFilter section) {
    const bool finite = std::isfinite(section.b0) && std::isfinite(section.b1) && std::isfinite(section.b2) &&
                        std::isfinite(section.a1) && std::isfinite(section.a2);
    return finite ? section : DoubleBiquadFilter{};
}

// The audio one stage works on: the first n frames of each channel and the rate the stage
// computes with. A stage that runs leaves its output labelled with at least 8000 Hz, as a
// freshly built buffer would be.
struct Channels {
    float* left;
    float* right;
    std::size_t frames;
    double sampleRate;
};

// The audio the stages work on: the caller's buffer until the first stage that runs makes its
// one working copy, or a buffer the caller handed over, which the stages then work on in place.
class WorkingAudio {
public:
    explicit WorkingAudio(const StereoPCMBuffer& input) : input_(&input), sampleRate_(input.sampleRate) {}
    explicit WorkingAudio(StereoPCMBuffer&& handedOver)
        : owned_(std::move(handedOver)), input_(&*owned_), sampleRate_(owned_->sampleRate) {}

    Channels channels() {
        if (!copy_) {
            const std::size_t frames = input_->frameCount();
            if (owned_) {
                // The stage's output is the first n frames at a rate of at least 8000 Hz.
                copy_.emplace(std::move(owned_->left), std::move(owned_->right), sampleRate_);
                copy_->left.resize(frames);
                copy_->right.resize(frames);
                owned_.reset();
                input_ = &*copy_;
            } else {
                copy_.emplace(prefaultedCopy(input_->left, frames), prefaultedCopy(input_->right, frames), sampleRate_);
            }
        }
        return {copy_->left.data(), copy_->right.data(), copy_->frameCount(), sampleRate_};
    }

    // For a stage that reads every sample before it writes it: the source to read (the input
    // before the first stage, the copy after) and the channels to write, without copying first.
    std::pair<Channels, Channels> sourceAndDestination() {
        if (copy_ || owned_) {
            const Channels audio = channels();
            return {audio, audio};
        }
        const std::size_t frames = input_->frameCount();
        const Channels source{const_cast<float*>(input_->left.data()), const_cast<float*>(input_->right.data()),
                              frames, sampleRate_};
        copy_.emplace(prefaultedChannel(frames), prefaultedChannel(frames), sampleRate_);
        return {source, channels()};
    }

    // After a stage has run: later stages see the rate its rebuilt output carries.
    void stageDone() { sampleRate_ = copy_ ? copy_->sampleRate : sampleRate_; }

    const StereoPCMBuffer& current() const { return copy_ ? *copy_ : *input_; }
    // The rate the next stage computes with.
    double sampleRate() const { return sampleRate_; }

    StereoPCMBuffer result() && {
        if (copy_) return std::move(*copy_);
        if (owned_) return std::move(*owned_);
        return *input_;
    }

private:
    std::optional<StereoPCMBuffer> owned_;
    const StereoPCMBuffer* input_;
    std::optional<StereoPCMBuffer> copy_;
    double sampleRate_;
};

// Each stage in place. A stage returns false when it has nothing to do and left the audio alone.

using SamplePair = StereoBiquadFilter::SamplePair;
using PipelineBlock = StereoBlockPipeline::Block;

SamplePair finitePair(float left, float right) { return SamplePair{finiteOrZero(left), finiteOrZero(right)}; }

void storePair(float* left, float* right, std::size_t frame, SamplePair samples) {
    left[frame] = finiteOrZero(static_cast<float>(samples[0]));
    right[frame] = finiteOrZero(static_cast<float>(samples[1]));
}

// What one part of a stage works on: the frames, and the 64-bit values a stage's parts hand
// each other (the samples between two halves of a filter row, one value per frame).
struct StageAudio {
    float* left;
    float* right;
    std::size_t frames;
    SamplePair* wide;
    SamplePair* sidechain;
    double* scratch;

    static StageAudio of(PipelineBlock& block) {
        return {block.left.data(), block.right.data(), block.frameCount, block.wide.data(), block.sidechain.data(),
                block.scratch.data()};
    }
};

// A whole buffer through a stage's parts: chunk by chunk, every part over the chunk in turn. Each
// part sees every frame in order, as it does in a pipeline, so the two give the same samples.
template <typename Parts>
void inChunks(Channels audio, Parts&& parts) {
    constexpr std::size_t chunkFrames = 4096;
    std::vector<SamplePair> wide(std::min(audio.frames, chunkFrames));
    std::vector<SamplePair> sidechain(std::min(audio.frames, chunkFrames));
    std::vector<double> scratch(std::min(audio.frames, chunkFrames));
    for (std::size_t done = 0; done < audio.frames; done += chunkFrames) {
        const std::size_t count = std::min(chunkFrames, audio.frames - done);
        parts(StageAudio{audio.left + done, audio.right + done, count, wide.data(), sidechain.data(), scratch.data()});
    }
}

// Each stage as state that runs over the frames block by block; one call over every frame is
// the whole-buffer stage. A stage that would have nothing to do is not made. A stage made of
// several parts adds each to a pipeline as a step of its own.
struct HighPassStage {
    StereoBiquadFilter section;
    static std::optional<HighPassStage> make(double cutoffHz, double sampleRate) {
        const DoubleBiquadFilter design = DoubleBiquadFilter::highPass(cutoffHz, highPassQ, sampleRate);
        if (design.isBypassed) return std::nullopt;
        return HighPassStage{StereoBiquadFilter(design)};
    }
    void process(float* left, float* right, std::size_t frames) {
        StereoBiquadFilter local = section; // its state stays in registers
        for (std::size_t i = 0; i < frames; ++i) storePair(left, right, i, local.process(finitePair(left[i], right[i])));
        section = local;
    }
    void process(Channels audio) { process(audio.left, audio.right, audio.frames); }
    void addTo(StereoBlockPipeline& pipeline) {
        pipeline.add([this](PipelineBlock& block) { process(block.left.data(), block.right.data(), block.frameCount); });
    }
};

struct NoiseGateStage {
    double threshold, floorGain, attack, release;
    std::int64_t hold;
    double envelope = 0.0;
    double gain = 1.0;
    std::int64_t holdLeft = 0;
    static std::optional<NoiseGateStage> make(double thresholdDB, double floorAttenuationDB, double sampleRate) {
        const double floorGain = std::pow(10.0, floorAttenuationDB / 20.0);
        if (!std::isfinite(floorGain)) return std::nullopt;
        const double holdFrames = std::trunc(sampleRate * gateHoldSeconds);
        const auto hold = holdFrames > 0 ? static_cast<std::int64_t>(std::min(holdFrames, 9.0e18)) : std::int64_t{0};
        return NoiseGateStage{std::pow(10.0, thresholdDB / 20.0), floorGain,
                              onePoleCoefficient(sampleRate, gateAttackSeconds),
                              onePoleCoefficient(sampleRate, gateReleaseSeconds), hold};
    }
    void process(float* leftChannel, float* rightChannel, std::size_t frames) {
        // The state in locals, so it stays in registers across the frames.
        double envelope = this->envelope, gain = this->gain;
        std::int64_t holdLeft = this->holdLeft;
        for (std::size_t i = 0; i < frames; ++i) {
            const double left = finiteOrZero(leftChannel[i]);
            const double right = finiteOrZero(rightChannel[i]);
            const double level = std::max(std::fabs(left), std::fabs(right));
            const double envelopeCoefficient = envelope < level ? attack : release;
            envelope = envelopeCoefficient * envelope + (1.0 - envelopeCoefficient) * level;
            const bool open = envelope >= threshold;
            const double target = open || holdLeft > 0 ? 1.0 : floorGain;
            const double gainCoefficient = gain < target ? attack : release;
            gain = gainCoefficient * gain + (1.0 - gainCoefficient) * target;
            leftChannel[i] = static_cast<float>(left * gain);
            rightChannel[i] = static_cast<float>(right * gain);
            holdLeft = open ? hold : std::max<std::int64_t>(holdLeft - 1, 0);
        }
        this->envelope = envelope;
        this->gain = gain;
        this->holdLeft = holdLeft;
    }
    void process(Channels audio) { process(audio.left, audio.right, audio.frames); }
    void addTo(StereoBlockPipeline& pipeline) {
        pipeline.add([this](PipelineBlock& block) { process(block.left.data(), block.right.data(), block.frameCount); });
    }
};
bool highPassInPlace(WorkingAudio& working, double cutoffHz) {
    auto stage = HighPassStage::make(cutoffHz, working.sampleRate());
    if (!stage) return false;
    stage->process(working.channels());
    return true;
}

bool noiseGateInPlace(WorkingAudio& working, double thresholdDB, double floorAttenuationDB) {
    auto stage = NoiseGateStage::make(thresholdDB, floorAttenuationDB, working.sampleRate());
    if (!stage) return false;
    stage->process(working.channels());
    return true;
}

std::vector<DoubleBiquadFilter> equaliserSections(const std::vector<SorvikEQBand>& bands, double sampleRate) {
    std::vector<DoubleBiquadFilter> sections;
    for (const SorvikEQBand& band : bands) {
        if (!(std::fabs(band.gainDB) >= smallestBandGainDB)) continue;
        sections.push_back(usable(DoubleBiquadFilter::peakingEQ(band.frequencyHz, band.gainDB, band.qFactor, sampleRate)));
    }
    return sections;
}

struct EqualiserStage {
    std::vector<StereoBiquadFilter> sections;
    static std::optional<EqualiserStage> make(const std::vector<SorvikEQBand>& bands, double sampleRate) {
        const std::vector<DoubleBiquadFilter> design = equaliserSections(bands, sampleRate);
        if (design.empty()) return std::nullopt;
        // Bypassed sections pass samples through unchanged, so only the active ones are run.
        EqualiserStage stage;
        for (const DoubleBiquadFilter& section : design)
            if (!section.isBypassed) stage.sections.emplace_back(section);
        return stage;
    }
    // Sections [first, last): from the samples (or from the 64-bit values an earlier part left)
    // to the samples (or 64-bit values for the next part), never rounded in between.
    void runSections(StageAudio audio, std::size_t first, std::size_t last) {
        const bool fromSamples = first == 0;
        const bool toSamples = last == sections.size();
        switch (last - first) {
        case 1: runLocal<1>(audio, first, fromSamples, toSamples); return;
        case 2: runLocal<2>(audio, first, fromSamples, toSamples); return;
        case 3: runLocal<3>(audio, first, fromSamples, toSamples); return;
        default: break;
        }
        const auto row = [this, first, last](SamplePair samples) {
            for (std::size_t section = first; section < last; ++section) samples = sections[section].process(samples);
            return samples;
        };
        runFrames(audio, fromSamples, toSamples, row);
    }
    // A few sections in locals, so their state stays in registers, and the processor overlaps
    // their recursions from frame to frame.
    template <std::size_t count>
    void runLocal(StageAudio audio, std::size_t first, bool fromSamples, bool toSamples) {
        std::array<StereoBiquadFilter, count> local = copied(first, std::make_index_sequence<count>{});
        runFrames(audio, fromSamples, toSamples, [&local](SamplePair samples) {
            for (StereoBiquadFilter& section : local) samples = section.process(samples);
            return samples;
        });
        for (std::size_t k = 0; k < count; ++k) sections[first + k] = local[k];
    }
    template <std::size_t... index>
    std::array<StereoBiquadFilter, sizeof...(index)> copied(std::size_t first, std::index_sequence<index...>) const {
        return {sections[first + index]...};
    }
    template <typename Process>
    static void runFrames(StageAudio audio, bool fromSamples, bool toSamples, const Process& process) {
        if (fromSamples && toSamples) runFrames<true, true>(audio, process);
        else if (fromSamples) runFrames<true, false>(audio, process);
        else if (toSamples) runFrames<false, true>(audio, process);
        else runFrames<false, false>(audio, process);
    }
    template <bool fromSamples, bool toSamples, typename Process>
    static void runFrames(StageAudio audio, const Process& process) {
        for (std::size_t i = 0; i < audio.frames; ++i) {
            const SamplePair samples = process(fromSamples ? finitePair(audio.left[i], audio.right[i]) : audio.wide[i]);
            if constexpr (toSamples) {
                storePair(audio.left, audio.right, i, samples);
            } else {
                audio.wide[i] = samples;
            }
        }
    }
    void process(Channels audio) {
        inChunks(audio, [this](StageAudio chunk) { runSections(chunk, 0, sections.size()); });
    }
    // Two sections a thread: each is a recursion of its own, so the row splits anywhere, and a
    // thread overlaps two recursions at little more than the cost of one.
    void addTo(StereoBlockPipeline& pipeline) {
        constexpr std::size_t sectionsPerStep = 2;
        const std::size_t steps = std::max<std::size_t>((sections.size() + sectionsPerStep - 1) / sectionsPerStep, 1);
        // Even without an active section the stage takes the samples through 64 bits.
        for (std::size_t step = 0; step < steps; ++step) {
            const std::size_t first = sections.size() * step / steps;
            const std::size_t last = sections.size() * (step + 1) / steps;
            pipeline.add([this, first, last](PipelineBlock& block) { runSections(StageAudio::of(block), first, last); });
        }
    }
};

struct DeEsserAndPresenceStage {
    StereoBiquadFilter presenceSections;
    StereoBiquadFilter detectorSections;
    double amount;
    bool deEssing;
    double envelopeCoefficient;
    double envelope = 0.0;
    static std::optional<DeEsserAndPresenceStage> make(double deEsserAmount, double presenceBoostDB, double sampleRate) {
        const DoubleBiquadFilter presence =
            usable(DoubleBiquadFilter::peakingEQ(presenceFrequencyHz, presenceBoostDB, presenceQ, sampleRate));
        const DoubleBiquadFilter detector = DoubleBiquadFilter::bandPass(sibilanceFrequencyHz, sibilanceQ, sampleRate);
        double amount = std::min(deEsserAmountScale * deEsserAmount, deEsserLargestAmount);
        if (!(amount > 0.0)) amount = 0.0;
        // Without its band-pass (rates below about 13.9 kHz) the detector would hear the whole
        // signal and duck all of it, so there is no de-essing there.
        const bool deEssing = amount > deEsserSmallestAmount && !detector.isBypassed;
        if (presence.isBypassed && !deEssing) return std::nullopt;
        return DeEsserAndPresenceStage{StereoBiquadFilter(presence), StereoBiquadFilter(detector), amount, deEssing,
                                       onePoleCoefficient(sampleRate, deEsserEnvelopeSeconds)};
    }
    // Three parts: the presence section's output in 64 bits, the detector's band of it, and the
    // envelope that ducks the sibilance. The presence sections' state follows their own output,
    // not the de-essed one.
    // Each part keeps its state in locals across the frames.
    void runPresence(StageAudio audio) {
        StereoBiquadFilter section = presenceSections;
        for (std::size_t i = 0; i < audio.frames; ++i)
            audio.wide[i] = section.process(finitePair(audio.left[i], audio.right[i]));
        presenceSections = section;
    }
    void runDetector(StageAudio audio) {
        if (!deEssing) return;
        StereoBiquadFilter section = detectorSections;
        for (std::size_t i = 0; i < audio.frames; ++i) audio.sidechain[i] = section.process(audio.wide[i]);
        detectorSections = section;
    }
    void runDeEsser(StageAudio audio) {
        double envelope = this->envelope;
        for (std::size_t i = 0; i < audio.frames; ++i) {
            SamplePair samples = audio.wide[i];
            if (deEssing) {
                const SamplePair sibilance = audio.sidechain[i];
                const double level = std::max(std::fabs(sibilance[0]), std::fabs(sibilance[1]));
                envelope = envelopeCoefficient * envelope + (1.0 - envelopeCoefficient) * level;
                if (envelope > deEsserThreshold)
                    samples -= sibilance * amount * std::min((envelope - deEsserThreshold) / deEsserFullReductionSpan, 1.0);
            }
            storePair(audio.left, audio.right, i, samples);
        }
        this->envelope = envelope;
    }
    void process(Channels audio) {
        inChunks(audio, [this](StageAudio chunk) {
            runPresence(chunk);
            runDetector(chunk);
            runDeEsser(chunk);
        });
    }
    void addTo(StereoBlockPipeline& pipeline) {
        pipeline.add([this](PipelineBlock& block) { runPresence(StageAudio::of(block)); });
        if (deEssing) pipeline.add([this](PipelineBlock& block) { runDetector(StageAudio::of(block)); });
        pipeline.add([this](PipelineBlock& block) { runDeEsser(StageAudio::of(block)); });
    }
};

// Three parts: the level of each frame in dB (no state), the envelope (the one recursion), and
// the gain of each frame (no state, the power only above the knee's start).
struct CompressorStage {
    double thresholdDB, attack, release, slope, kneeStart, kneeEnd;
    double envelope = compressorFloorDB;
    static std::optional<CompressorStage> make(double thresholdDB, double ratio, double attackSeconds,
                                               double releaseSeconds, double sampleRate) {
        if (!(ratio > compressorSmallestRatio) || !std::isfinite(thresholdDB)) return std::nullopt;
        return CompressorStage{thresholdDB,
                               onePoleCoefficient(sampleRate, attackSeconds),
                               onePoleCoefficient(sampleRate, releaseSeconds),
                               1.0 - 1.0 / ratio,
                               thresholdDB - compressorHalfKneeDB,
                               thresholdDB + compressorHalfKneeDB};
    }
    static void levels(StageAudio audio) {
        for (std::size_t i = 0; i < audio.frames; ++i) {
            const double level = std::max(std::fabs(static_cast<double>(finiteOrZero(audio.left[i]))),
                                          std::fabs(static_cast<double>(finiteOrZero(audio.right[i]))));
            audio.scratch[i] = level > compressorLevelFloor ? 20.0 * std::log10(level) : compressorFloorDB;
        }
    }
    void follow(StageAudio audio) {
        double envelope = this->envelope;
        for (std::size_t i = 0; i < audio.frames; ++i) {
            const double levelDB = audio.scratch[i];
            const double coefficient = envelope < levelDB ? attack : release;
            envelope = coefficient * envelope + (1.0 - coefficient) * levelDB;
            audio.scratch[i] = envelope;
        }
        this->envelope = envelope;
    }
    void applyGain(StageAudio audio) const {
        for (std::size_t i = 0; i < audio.frames; ++i) {
            const double left = finiteOrZero(audio.left[i]);
            const double right = finiteOrZero(audio.right[i]);
            const double frameEnvelope = audio.scratch[i];
            // Below the knee there is no reduction: the gain is exactly 1 without a power.
            if (frameEnvelope <= kneeStart) {
                audio.left[i] = static_cast<float>(left);
                audio.right[i] = static_cast<float>(right);
                continue;
            }
            double reductionDB;
            if (frameEnvelope >= kneeEnd) {
                reductionDB = slope * (thresholdDB - frameEnvelope);
            } else {
                const double intoKnee = frameEnvelope - kneeStart;
                reductionDB = -slope * intoKnee * intoKnee / 12.0;
            }
            const double gain = std::pow(10.0, reductionDB / 20.0);
            audio.left[i] = finiteOrZero(static_cast<float>(left * gain));
            audio.right[i] = finiteOrZero(static_cast<float>(right * gain));
        }
    }
    void process(Channels audio) {
        inChunks(audio, [this](StageAudio chunk) {
            levels(chunk);
            follow(chunk);
            applyGain(chunk);
        });
    }
    void addTo(StereoBlockPipeline& pipeline) {
        pipeline.add([](PipelineBlock& block) { levels(StageAudio::of(block)); }, 3);
        pipeline.add([this](PipelineBlock& block) { follow(StageAudio::of(block)); });
        pipeline.add([this](PipelineBlock& block) { applyGain(StageAudio::of(block)); }, 3);
    }
};

bool parametricEQInPlace(WorkingAudio& working, const std::vector<SorvikEQBand>& bands) {
    auto stage = EqualiserStage::make(bands, working.sampleRate());
    if (!stage) return false;
    stage->process(working.channels());
    return true;
}

bool deEsserAndPresenceInPlace(WorkingAudio& working, double deEsserAmount, double presenceBoostDB) {
    auto stage = DeEsserAndPresenceStage::make(deEsserAmount, presenceBoostDB, working.sampleRate());
    if (!stage) return false;
    stage->process(working.channels());
    return true;
}

bool compressorInPlace(WorkingAudio& working, double thresholdDB, double ratio, double attackSeconds,
                       double releaseSeconds) {
    auto stage = CompressorStage::make(thresholdDB, ratio, attackSeconds, releaseSeconds, working.sampleRate());
    if (!stage) return false;
    stage->process(working.channels());
    return true;
}

struct SoftClip {
    float ceiling;
    float knee;
    float range;

    explicit SoftClip(double ceilingDB) {
        // A ceiling that is not a number takes the highest one.
        const double limited = ceilingDB < softClipHighestCeilingDB ? ceilingDB : softClipHighestCeilingDB;
        ceiling = static_cast<float>(std::pow(10.0, limited / 20.0));
        knee = softClipKnee * ceiling;
        range = std::max(ceiling - knee, softClipSmallestRange);
    }

    float apply(float sample) const {
        const float magnitude = std::fabs(sample);
        if (magnitude <= knee) return sample;
        const float clipped = std::min(knee + range * std::tanh((magnitude - knee) / range), ceiling);
        return std::copysign(clipped, sample);
    }
};

// Gain as one 32-bit factor, then the soft clip, from the source into the destination: both per
// sample, so one pass (and no separate copy before the first stage). Runs of samples
// are scaled first (a loop the compiler vectorises); only a run that reaches the knee is
// clipped sample by sample.
void gainAndSoftClip(Channels source, Channels destination, float gain, const SoftClip& clip, bool clipping = true) {
    constexpr std::size_t runLength = 1024;
    for (int side = 0; side < 2; ++side) {
        const float* input = side == 0 ? source.left : source.right;
        float* channel = side == 0 ? destination.left : destination.right;
        for (std::size_t start = 0; start < destination.frames; start += runLength) {
            const std::size_t end = std::min(start + runLength, destination.frames);
            float lanes[8] = {};
            std::size_t i = start;
            for (; i + 8 <= end; i += 8) {
                for (int lane = 0; lane < 8; ++lane) {
                    const float sample = finiteOrZero(input[i + lane] * gain);
                    channel[i + lane] = sample;
                    const float magnitude = std::fabs(sample);
                    lanes[lane] = magnitude > lanes[lane] ? magnitude : lanes[lane];
                }
            }
            for (; i < end; ++i) {
                channel[i] = finiteOrZero(input[i] * gain);
                lanes[0] = std::max(lanes[0], std::fabs(channel[i]));
            }
            const float largest = *std::max_element(std::begin(lanes), std::end(lanes));
            if (clipping && largest > clip.knee)
                for (std::size_t i = start; i < end; ++i) channel[i] = clip.apply(channel[i]);
        }
    }
}

bool softClipInPlace(WorkingAudio& working, double ceilingDB) {
    const auto [source, destination] = working.sourceAndDestination();
    gainAndSoftClip(source, destination, 1.0f, SoftClip(ceilingDB));
    return true;
}

bool isFinite(const std::vector<float>& samples, std::size_t frames) {
    // Exponent bits all ones mark infinity and not-a-number; eight lanes so it vectorises.
    std::uint32_t lanes[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        for (int lane = 0; lane < 8; ++lane) {
            std::uint32_t bits;
            std::memcpy(&bits, &samples[i + lane], sizeof bits);
            lanes[lane] |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
        }
    }
    std::uint32_t found = 0;
    for (; i < frames; ++i) found |= std::isfinite(samples[i]) ? 0u : 1u;
    for (const std::uint32_t lane : lanes) found |= lane;
    return found == 0;
}

std::optional<double> normalizationGain(double targetLUFS, double measuredLUFS) {
    if (!std::isfinite(targetLUFS) || measuredLUFS <= normalizeSilenceLUFS ||
        std::fabs(targetLUFS - measuredLUFS) < normalizeStopBandLU)
        return std::nullopt;
    const double change = targetLUFS - measuredLUFS;
    return change >= -normalizeLargestGainDB ? std::min(change, normalizeLargestGainDB) : -normalizeLargestGainDB;
}

// Gain passes toward the target, each soft-clipped at the ceiling. Where no pass runs (the audio
// is near the target already, silent, or the target is not a number) the soft clip runs once
// only if a sample is above the ceiling: the ceiling holds, and audio within it stays as it was.
bool normalizeInPlace(WorkingAudio& working, double targetLUFS, double ceilingDBTP) {
    const SoftClip clip(ceilingDBTP);
    // One sample that is not a number would make the whole measurement silence.
    const StereoPCMBuffer& input = working.current();
    if (!isFinite(input.left, input.frameCount()) || !isFinite(input.right, input.frameCount())) {
        const auto [source, destination] = working.sourceAndDestination();
        gainAndSoftClip(source, destination, 1.0f, SoftClip(0.0), false);
        working.stageDone();
    }
    bool gained = false;
    if (std::isfinite(targetLUFS)) {
        double measured = AudioDSPEngine::measureIntegratedLoudness(working.current());
        for (int pass = 0; pass < normalizePasses && measured > normalizeSilenceLUFS; ++pass) {
            // The first pass measures the same audio as the check above.
            if (pass > 0) measured = AudioDSPEngine::measureIntegratedLoudness(working.current());
            const std::optional<double> gainDB = normalizationGain(targetLUFS, measured);
            if (!gainDB) break;
            const auto [source, destination] = working.sourceAndDestination();
            gainAndSoftClip(source, destination, static_cast<float>(std::pow(10.0, *gainDB / 20.0)), clip);
            working.stageDone();
            gained = true;
        }
    }
    if (!gained) {
        const StereoPCMBuffer& current = working.current();
        const std::size_t frames = current.frameCount();
        const float largest = std::max(LoudnessMeter::samplePeakOf(current.left.data(), frames),
                                       LoudnessMeter::samplePeakOf(current.right.data(), frames));
        if (!AudioDSPEngine::normalizationClipsWithoutGain(largest, ceilingDBTP)) return true;
        const auto [source, destination] = working.sourceAndDestination();
        gainAndSoftClip(source, destination, 1.0f, clip);
        working.stageDone();
    }
    return true;
}

template <typename Stage>
StereoPCMBuffer runStage(const StereoPCMBuffer& buffer, Stage stage) {
    if (buffer.frameCount() == 0) return buffer;
    WorkingAudio working(buffer);
    if (!stage(working)) return buffer;
    return std::move(working).result();
}

StereoPCMBuffer runChain(WorkingAudio&& working, const MasteringChainSettings& settings);

} // namespace

namespace AudioDSPEngine {

StereoPCMBuffer applyHighPassFilter(const StereoPCMBuffer& buffer, double cutoffHz) {
    return runStage(buffer, [&](WorkingAudio& working) { return highPassInPlace(working, cutoffHz); });
}

StereoPCMBuffer applyNoiseGate(const StereoPCMBuffer& buffer, double thresholdDB, double floorAttenuationDB) {
    return runStage(buffer, [&](WorkingAudio& working) {
        return noiseGateInPlace(working, thresholdDB, floorAttenuationDB);
    });
}

StereoPCMBuffer applyParametricEQ(const StereoPCMBuffer& buffer, const std::vector<SorvikEQBand>& bands) {
    return runStage(buffer, [&](WorkingAudio& working) { return parametricEQInPlace(working, bands); });
}

StereoPCMBuffer applyDeEsserAndPresence(const StereoPCMBuffer& buffer, double deEsserAmount, double presenceBoostDB) {
    return runStage(buffer, [&](WorkingAudio& working) {
        return deEsserAndPresenceInPlace(working, deEsserAmount, presenceBoostDB);
    });
}

StereoPCMBuffer applyCompressor(const StereoPCMBuffer& buffer, double thresholdDB, double ratio, double attackSeconds,
                                double releaseSeconds) {
    return runStage(buffer, [&](WorkingAudio& working) {
        return compressorInPlace(working, thresholdDB, ratio, attackSeconds, releaseSeconds);
    });
}

StereoPCMBuffer normalizeToLUFS(const StereoPCMBuffer& buffer, double targetLUFS, double ceilingDBTP) {
    return runStage(buffer, [&](WorkingAudio& working) { return normalizeInPlace(working, targetLUFS, ceilingDBTP); });
}

StereoPCMBuffer applySoftClipLimiter(const StereoPCMBuffer& buffer, double ceilingDB) {
    return runStage(buffer, [&](WorkingAudio& working) { return softClipInPlace(working, ceilingDB); });
}

StereoPCMBuffer applyMasteringChain(const StereoPCMBuffer& buffer, const MasteringChainSettings& settings) {
    if (buffer.frameCount() == 0) return buffer;
    WorkingAudio working(buffer);
    return runChain(std::move(working), settings);
}

StereoPCMBuffer applyMasteringChain(StereoPCMBuffer&& buffer, const MasteringChainSettings& settings) {
    if (buffer.frameCount() == 0) return std::move(buffer);
    WorkingAudio working(std::move(buffer));
    return runChain(std::move(working), settings);
}

} // namespace AudioDSPEngine

namespace {

StereoPCMBuffer runChain(WorkingAudio&& working, const MasteringChainSettings& settings) {
    const auto run = [&working](bool ran) {
        if (ran) working.stageDone();
    };
    // A stage with nothing to do decides so before the one copy is made, and costs nothing.
    if (settings.highPassEnabled) run(highPassInPlace(working, settings.highPassHz));
    if (settings.noiseGateEnabled)
        run(noiseGateInPlace(working, settings.noiseGateThresholdDB, gateFloorAttenuationDB));
    if (settings.eqEnabled) run(parametricEQInPlace(working, settings.eqBands));
    if (settings.deEsserEnabled || settings.presenceBoostDB > smallestBandGainDB) {
        const double amount = settings.deEsserEnabled ? settings.deEsserAmount : 0.0;
        run(deEsserAndPresenceInPlace(working, amount, settings.presenceBoostDB));
    }
    if (settings.compressorEnabled)
        run(compressorInPlace(working, settings.compressorThresholdDB, settings.compressorRatio,
                              compressorAttackSeconds, compressorReleaseSeconds));
    if (settings.normalizeEnabled) {
        normalizeInPlace(working, settings.targetLUFS,
                         settings.limiterEnabled ? settings.limiterCeilingDB : ceilingWithoutLimiterDB);
    } else if (settings.limiterEnabled) {
        run(softClipInPlace(working, settings.limiterCeilingDB));
    }
    return std::move(working).result();
}

} // namespace

namespace AudioDSPEngine {

struct MasteringStageStream::Stages {
    std::optional<HighPassStage> highPass;
    std::optional<NoiseGateStage> gate;
    std::optional<EqualiserStage> equaliser;
    std::optional<DeEsserAndPresenceStage> deEsser;
    std::optional<CompressorStage> compressor;
};

MasteringStageStream::MasteringStageStream(const MasteringChainSettings& settings, double sampleRate)
    : stages_(std::make_unique<Stages>()), sampleRate_(StereoPCMBuffer::flooredSampleRate(sampleRate)) {
    // The stages in the chain's order, each made only when it has work, as runChain decides.
    if (settings.highPassEnabled) stages_->highPass = HighPassStage::make(settings.highPassHz, sampleRate_);
    if (settings.noiseGateEnabled)
        stages_->gate = NoiseGateStage::make(settings.noiseGateThresholdDB, gateFloorAttenuationDB, sampleRate_);
    if (settings.eqEnabled) stages_->equaliser = EqualiserStage::make(settings.eqBands, sampleRate_);
    if (settings.deEsserEnabled || settings.presenceBoostDB > smallestBandGainDB) {
        const double amount = settings.deEsserEnabled ? settings.deEsserAmount : 0.0;
        stages_->deEsser = DeEsserAndPresenceStage::make(amount, settings.presenceBoostDB, sampleRate_);
    }
    if (settings.compressorEnabled)
        stages_->compressor = CompressorStage::make(settings.compressorThresholdDB, settings.compressorRatio,
                                                    compressorAttackSeconds, compressorReleaseSeconds, sampleRate_);
}

MasteringStageStream::~MasteringStageStream() = default;

bool MasteringStageStream::isEmpty() const {
    return !stages_->highPass && !stages_->gate && !stages_->equaliser && !stages_->deEsser && !stages_->compressor;
}

void MasteringStageStream::process(float* left, float* right, std::size_t frameCount) {
    const Channels audio{left, right, frameCount, sampleRate_};
    if (stages_->highPass) stages_->highPass->process(audio);
    if (stages_->gate) stages_->gate->process(audio);
    if (stages_->equaliser) stages_->equaliser->process(audio);
    if (stages_->deEsser) stages_->deEsser->process(audio);
    if (stages_->compressor) stages_->compressor->process(audio);
}

void MasteringStageStream::addTo(StereoBlockPipeline& pipeline) {
    if (stages_->highPass) stages_->highPass->addTo(pipeline);
    if (stages_->gate) stages_->gate->addTo(pipeline);
    if (stages_->equaliser) stages_->equaliser->addTo(pipeline);
    if (stages_->deEsser) stages_->deEsser->addTo(pipeline);
    if (stages_->compressor) stages_->compressor->addTo(pipeline);
}

std::optional<double> normalizationGainDB(double targetLUFS, double measuredLUFS) {
    return normalizationGain(targetLUFS, measuredLUFS);
}

double normalizationCeilingDBTP(const MasteringChainSettings& settings) {
    return settings.limiterEnabled ? settings.limiterCeilingDB : ceilingWithoutLimiterDB;
}

bool normalizationClipsWithoutGain(float largestMagnitude, double ceilingDBTP) {
    return largestMagnitude > SoftClip(ceilingDBTP).ceiling;
}

void applyGainAndSoftClip(float* left, float* right, std::size_t frameCount, double gainDB, double ceilingDB) {
    const Channels audio{left, right, frameCount, 0};
    gainAndSoftClip(audio, audio, static_cast<float>(std::pow(10.0, gainDB / 20.0)), SoftClip(ceilingDB));
}

} // namespace AudioDSPEngine
