#pragma once

#include <string>

#include "Platform/Observation/ZarnSignal.hpp"

// The sign-in block's disclosure flags and the connection-code field. Main thread only; the
// block emits `changed` after it sets fields.
struct ZarnCreditsAuthUIState {
    bool showOtherOptions = false;
    bool showManualToken = false;
    std::string manualTokenInput;
    bool showReconnectOptions = false;
    // Set by Copy; nothing sets it back while the state lives.
    bool copiedCode = false;

    ZarnSignal<> changed;
};
