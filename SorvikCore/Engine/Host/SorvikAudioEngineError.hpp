#pragma once

#include "Platform/ZarnError.hpp"

#include <string>

// The live engine's failures, with their fixed English descriptions.
class SorvikAudioEngineError : public ZarnError {
public:
    enum class Case { engineStartFailed, microphonePermissionDenied, noInputDeviceAvailable, recordingAlreadyActive, deviceNotAnswering };

    static SorvikAudioEngineError engineStartFailed(const std::string& reason);
    static SorvikAudioEngineError microphonePermissionDenied();
    static SorvikAudioEngineError noInputDeviceAvailable();
    static SorvikAudioEngineError recordingAlreadyActive();
    // The sound device did not open in time (its library hangs).
    static SorvikAudioEngineError deviceNotAnswering();

    Case errorCase() const noexcept { return case_; }
    // The platform's reason carried by engineStartFailed; empty for the other cases.
    const std::string& reason() const noexcept { return reason_; }

private:
    SorvikAudioEngineError(Case errorCase, std::string description, std::string reason);

    Case case_;
    std::string reason_;
};
