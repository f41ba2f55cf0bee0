/*
 * Builds each error from a kind, a reason and a readable text. Where there is a reason, it is
 * stored on its own as well as appended to the text, so callers can compare errors without parsing
 * the description.
 */
#include "SorvikCore/Engine/DSP/AudioDSPError.hpp"

#include <utility>

AudioDSPError::AudioDSPError(Kind kind, std::string reason, std::string description)
    : ZarnError(std::move(description)), kind_(kind), reason_(std::move(reason)) {}

AudioDSPError AudioDSPError::unreadableFile(const std::string& reason) {
    return {Kind::unreadableFile, reason, "Failed to read audio file: " + reason};
}

AudioDSPError AudioDSPError::conversionFailed(const std::string& reason) {
    return {Kind::conversionFailed, reason, "Audio format conversion failed: " + reason};
}

AudioDSPError AudioDSPError::emptyAudio() { return {Kind::emptyAudio, {}, "Audio source contains no samples."}; }

AudioDSPError AudioDSPError::cancelled() { return {Kind::cancelled, {}, "Audio processing cancelled."}; }
