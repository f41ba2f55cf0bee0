#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/System/VantrelAudioAppItem.hpp"

// The mixer sibling's master output and its channels, in the sibling's order.
struct VantrelLiveStatus {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint timestamp;
    std::int32_t senderPID = 0;
    double masterVolume = 1;
    std::string outputDeviceName;
    std::vector<VantrelAudioAppItem> channels;

    // Takes `masterVolume` into 0...1.
    VantrelLiveStatus(TimePoint timestamp, std::int32_t senderPID, double masterVolume, std::string outputDeviceName,
                      std::vector<VantrelAudioAppItem> channels);

    bool isFresh(TimePoint now, double maxAgeSeconds) const;
    // Channels producing sound and not muted.
    std::int64_t activePlayingCount() const;
    std::int64_t mutedCount() const;

    nlohmann::json toJSON() const;
    // Every key required, values as stored. Throws ZarnJSONError.
    static VantrelLiveStatus fromJSON(const nlohmann::json& object);

    friend bool operator==(const VantrelLiveStatus&, const VantrelLiveStatus&) = default;
};
