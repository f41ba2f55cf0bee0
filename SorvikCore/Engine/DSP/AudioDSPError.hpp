#pragma once

#include <string>

#include "Platform/ZarnError.hpp"

// The error of the offline audio code; descriptions are English.
class AudioDSPError : public ZarnError {
public:
    enum class Kind { unreadableFile, conversionFailed, emptyAudio, cancelled };

    // "Failed to read audio file: <reason>"
    static AudioDSPError unreadableFile(const std::string& reason);
    // "Audio format conversion failed: <reason>"
    static AudioDSPError conversionFailed(const std::string& reason);
    // "Audio source contains no samples."
    static AudioDSPError emptyAudio();
    // "Audio processing cancelled." (a stop asked for while a file was being read)
    static AudioDSPError cancelled();

    Kind kind() const noexcept { return kind_; }
    // The text the case carries; empty for emptyAudio and cancelled.
    const std::string& reason() const noexcept { return reason_; }

    bool operator==(const AudioDSPError& other) const noexcept {
        return kind_ == other.kind_ && reason_ == other.reason_;
    }

private:
    AudioDSPError(Kind kind, std::string reason, std::string description);

    Kind kind_;
    std::string reason_;
};
