/*
 * Builds the engine's errors through named factories, each pairing a case to branch on with a
 * message for the base class; only a failed start also carries a separate reason.
 */
#include "SorvikCore/Engine/Host/SorvikAudioEngineError.hpp"

SorvikAudioEngineError::SorvikAudioEngineError(Case errorCase, std::string description, std::string reason)
    : ZarnError(std::move(description)), case_(errorCase), reason_(std::move(reason)) {}

// A reason of "busy" gives the message "Audio engine failed to start: busy" and is also kept
// alone, without the prefix.
SorvikAudioEngineError SorvikAudioEngineError::engineStartFailed(const std::string& reason) {
    return {Case::engineStartFailed, "Audio engine failed to start: " + reason, reason};
}

SorvikAudioEngineError SorvikAudioEngineError::microphonePermissionDenied() {
    return {Case::microphonePermissionDenied,
            "Microphone permission denied. Grant access in the system settings → Privacy & Security → Microphone.", {}};
}

SorvikAudioEngineError SorvikAudioEngineError::noInputDeviceAvailable() {
    return {Case::noInputDeviceAvailable, "No active microphone audio input device detected.", {}};
}

SorvikAudioEngineError SorvikAudioEngineError::recordingAlreadyActive() {
    return {Case::recordingAlreadyActive, "Recording is already in progress.", {}};
}

// Not final: ensureDevice keeps its pending future, so a later call succeeds once the device has
// opened.
SorvikAudioEngineError SorvikAudioEngineError::deviceNotAnswering() {
    return {Case::deviceNotAnswering, "The sound device does not answer.", {}};
}
