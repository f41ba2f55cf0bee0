#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The music-player sibling's current track and playback.
struct QuorrinLiveStatus {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint timestamp;
    std::int32_t senderPID = 0;
    std::string title;
    std::string artist;
    std::string album;
    std::string qualityBadge;
    bool isPlaying = false;
    double elapsedSeconds = 0;
    double durationSeconds = 0;
    double volume = 1;

    // Takes both times to at least 0 and `volume` into 0...1.
    QuorrinLiveStatus(TimePoint timestamp, std::int32_t senderPID, std::string title, std::string artist,
                      std::string album, std::string qualityBadge, bool isPlaying, double elapsedSeconds,
                      double durationSeconds, double volume);

    bool isFresh(TimePoint now, double maxAgeSeconds) const;
    // elapsed / duration within 0...1; 0 without a positive duration.
    double progress() const;

    nlohmann::json toJSON() const;
    // Every key required, values as stored. Throws ZarnJSONError.
    static QuorrinLiveStatus fromJSON(const nlohmann::json& object);

    friend bool operator==(const QuorrinLiveStatus&, const QuorrinLiveStatus&) = default;
};
