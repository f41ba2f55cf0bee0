#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "SorvikCore/Models/MasteringChainSettings.hpp"
#include "SorvikCore/Models/SorvikEQBand.hpp"
#include "SorvikCore/Models/StemSeparationResult.hpp"
#include "SorvikCore/Models/StereoPCMBuffer.hpp"
#include "SorvikCore/Models/WaveformPyramid.hpp"

class StereoBlockPipeline;

// All offline signal processing of the core: pure functions, value in, value out, callable
// from any thread. Decoding lives in AudioDSPEngine_Decoding.cpp, loudness in
// AudioDSPEngine_Loudness.cpp, the mastering chain in AudioDSPEngine_Mastering.cpp, the
// waveform pyramid and stems in AudioDSPEngine_Waveform.cpp.
//
// Offline stages never change the caller's buffer: each returns a new one (its first
// frameCount() frames, at least 8000 Hz), or the input itself when it has nothing to do.
// Samples that are not finite never enter or leave a mastering stage.
namespace AudioDSPEngine {

struct AudioFileInfo {
    double duration = 0;   // seconds
    double sampleRate = 0; // Hz
    int channelCount = 0;
};

// Decodes a whole WAV, AIFF, MP3, M4A (AAC, ALAC) or FLAC file into two channels at the target
// rate (the file's own when absent; never below 8000 Hz). Mono fills both channels; more
// channels are mixed down (see docs/ARCHITECTURE.md, "Offline DSP"). Samples that are not finite
// become 0. Throws AudioDSPError.
StereoPCMBuffer loadStereoBuffer(const std::filesystem::path& url,
                                 std::optional<double> targetSampleRate = std::nullopt);

// A block of decoded audio: `frameCount` frames of each channel at `sampleRate`.
struct StereoBlock {
    double sampleRate;
    const float* left;
    const float* right;
    std::size_t frameCount;
};
using StereoBlockSink = std::function<void(const StereoBlock& block)>;

// Decodes as loadStereoBuffer does, to the same samples, but hands them to `sink` in blocks of
// about `blockFrames` frames (the last one shorter) instead of keeping them, so memory does not
// grow with the file. Returns the rate of the samples. Throws what loadStereoBuffer throws,
// possibly after some blocks went out (a damaged file is found at its end).
double streamStereoBlocks(const std::filesystem::path& url, std::optional<double> targetSampleRate,
                          std::size_t blockFrames, const StereoBlockSink& sink);

// The sizes a decoding reads its file in, where not the opener's own (0): a reader that holds
// many decodings at once wants small ones. The samples are the same.
struct ReadSizes {
    int bufferBytes = 0;    // each read from the file
    int pcmPacketBytes = 0; // WAV and AIFF packets
};
double streamStereoBlocks(const std::filesystem::path& url, std::optional<double> targetSampleRate,
                          std::size_t blockFrames, const StereoBlockSink& sink, ReadSizes sizes);

// Duration, rate and channel count from the file's header, without decoding. Throws the
// opener's own FFmpegAudioInput::OpenError when the file cannot be opened.
AudioFileInfo inspectAudioFile(const std::filesystem::path& url);

// BS.1770-4 gated integrated loudness, largest momentary and short-term loudness, estimated
// true peak, RMS, sample peak and duration of the buffer's first frameCount() frames.
LoudnessMeasurement measureLoudness(const StereoPCMBuffer& buffer);

// measureLoudness of what loadStereoBuffer would decode, measured block by block as the file
// is decoded, in memory that does not grow with its length. Throws what loadStereoBuffer throws.
LoudnessMeasurement measureLoudnessOfFile(const std::filesystem::path& url);

// Four-times oversampled peak estimate (Catmull-Rom between samples) as a linear magnitude.
double estimateTruePeakLinear(std::span<const float> channel);

// LUFS of a mean square of K-weighted samples, floored at -70.
double lufsFromMeanSquare(double meanSquare);

// Integrated loudness alone (the same value measureLoudness gives), for callers that need
// nothing else.
double measureIntegratedLoudness(const StereoPCMBuffer& buffer);

// The spoken-word mastering chain, in its fixed order: high-pass, gate, equaliser, presence
// and de-esser, compressor, then loudness normalisation or the soft-clip limiter.
StereoPCMBuffer applyMasteringChain(const StereoPCMBuffer& buffer, const MasteringChainSettings& settings);
// The same chain on a buffer the caller hands over: the stages work on it in place, without
// the copy (for callers that no longer need the unmastered audio).
StereoPCMBuffer applyMasteringChain(StereoPCMBuffer&& buffer, const MasteringChainSettings& settings);
// Second-order high-pass with Q 1/√2; a cutoff the filter cannot take leaves the audio as it is.
StereoPCMBuffer applyHighPassFilter(const StereoPCMBuffer& buffer, double cutoffHz);
// Stereo-linked gate: 4 ms attack, 90 ms release, 50 ms hold.
StereoPCMBuffer applyNoiseGate(const StereoPCMBuffer& buffer, double thresholdDB, double floorAttenuationDB);
// Peaking sections for every band of at least 0.05 dB, in band order.
StereoPCMBuffer applyParametricEQ(const StereoPCMBuffer& buffer, const std::vector<SorvikEQBand>& bands);
// Presence peak at 3200 Hz, then a de-esser keyed on a 6800 Hz band-pass.
StereoPCMBuffer applyDeEsserAndPresence(const StereoPCMBuffer& buffer, double deEsserAmount, double presenceBoostDB);
// Stereo-linked compressor in the decibel domain with a 6 dB soft knee and no make-up gain.
StereoPCMBuffer applyCompressor(const StereoPCMBuffer& buffer, double thresholdDB, double ratio, double attackSeconds,
                                double releaseSeconds);
// Gain toward the target integrated loudness in at most two passes, soft-clipped at the ceiling;
// audio that takes no pass (near the target, silent) is soft-clipped once only when a sample is
// above the ceiling (normalizationClipsWithoutGain), and otherwise comes back as it was.
StereoPCMBuffer normalizeToLUFS(const StereoPCMBuffer& buffer, double targetLUFS, double ceilingDBTP);
// tanh soft clip above 0.85 of the ceiling (at most -0.05 dB); a sample ceiling.
StereoPCMBuffer applySoftClipLimiter(const StereoPCMBuffer& buffer, double ceilingDB);

// The chain's stages before the normalisation (high-pass, gate, equaliser, presence and
// de-esser, compressor), as a stream: blocks are processed in place and every stage keeps its
// state from one block to the next, so the blocks come out as applyMasteringChain's stages make
// the whole buffer (they are causal). The chain's normalisation and soft clip run afterwards with
// normalizationGainDB and applyGainAndSoftClip, as the chain does.
//
// In a pipeline every stage is a step of its own, and the larger ones several: two equaliser
// sections a step, the presence boost, the de-esser's detector and its envelope, the
// compressor's levels and gains (without state, on several threads) apart from its envelope.
class MasteringStageStream {
public:
    MasteringStageStream(const MasteringChainSettings& settings, double sampleRate);
    ~MasteringStageStream();
    MasteringStageStream(const MasteringStageStream&) = delete;
    MasteringStageStream& operator=(const MasteringStageStream&) = delete;

    // No stage has work: the stream passes the audio as it is.
    bool isEmpty() const;
    void process(float* left, float* right, std::size_t frameCount);
    // The stages as steps of `pipeline`, which must not run after the stream is gone.
    void addTo(StereoBlockPipeline& pipeline);

private:
    struct Stages;
    std::unique_ptr<Stages> stages_;
    double sampleRate_;
};
// The gain the normalisation applies to audio measured at `measuredLUFS`: none for silence, for
// audio within 0.15 LU of the target or for a target that is not a number; at most ±36 dB.
std::optional<double> normalizationGainDB(double targetLUFS, double measuredLUFS);
// The ceiling the chain's normalisation soft-clips at: the limiter's, or -0.3 dB without it.
double normalizationCeilingDBTP(const MasteringChainSettings& settings);
// Whether audio that takes no gain pass is soft-clipped once: only when its largest sample
// magnitude is above the soft clip's ceiling, so audio at or under it leaves the chain untouched.
bool normalizationClipsWithoutGain(float largestMagnitude, double ceilingDBTP);
// Gain as one 32-bit factor, then the soft clip at the ceiling, in place.
void applyGainAndSoftClip(float* left, float* right, std::size_t frameCount, double gainDB, double ceilingDB);

// Minimum, maximum and RMS of the mono mix per bin, at 64, 256, 1024 and 4096 frames per bin,
// built as the file decodes (only the bins are held). Throws what loadStereoBuffer throws, and
// AudioDSPError::cancelled() at the next block once `stop` is asked.
WaveformPyramid computeWaveformPyramid(const std::filesystem::path& url, std::stop_token stop = {});
WaveformPyramid computeWaveformPyramid(const StereoPCMBuffer& buffer, const std::string& sourcePath,
                                       const std::vector<int>& resolutions);
// Centre (what both channels share) and side (what differs) stems; adding them gives the input.
StemSeparationResult separateMidSideStems(const StereoPCMBuffer& buffer);
// The split of some frames: the centre (for both channels of its stem), the side and its negation
// (the side stem's left and right).
void midOf(const float* left, const float* right, std::size_t frameCount, std::vector<float>& mid);
void sideOf(const float* left, const float* right, std::size_t frameCount, std::vector<float>& side,
            std::vector<float>& negatedSide);

} // namespace AudioDSPEngine
