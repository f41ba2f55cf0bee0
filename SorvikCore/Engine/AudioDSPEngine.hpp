#pragma once

#include <filesystem>
#include <optional>
#include <span>

#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "SorvikCore/Models/StereoPCMBuffer.hpp"

// All offline signal processing of the core: pure functions, value in, value out, callable
// from any thread. Decoding lives in AudioDSPEngine_Decoding.cpp, loudness in
// AudioDSPEngine_Loudness.cpp.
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

// Duration, rate and channel count from the file's header, without decoding. Throws the
// opener's own FFmpegAudioInput::OpenError when the file cannot be opened.
AudioFileInfo inspectAudioFile(const std::filesystem::path& url);

// BS.1770-4 gated integrated loudness, largest momentary and short-term loudness, estimated
// true peak, RMS, sample peak and duration of the buffer's first frameCount() frames.
LoudnessMeasurement measureLoudness(const StereoPCMBuffer& buffer);

// Four-times oversampled peak estimate (Catmull-Rom between samples) as a linear magnitude.
double estimateTruePeakLinear(std::span<const float> channel);

// LUFS of a mean square of K-weighted samples, floored at -70.
double lufsFromMeanSquare(double meanSquare);

} // namespace AudioDSPEngine
