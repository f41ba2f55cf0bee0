#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// One application's channel in the mixer sibling.
struct VantrelAudioAppItem {
    std::string id;
    std::string bundleID;
    std::string appName;
    bool isPlayingAudio = false;
    bool isMuted = false;
    double volume = 1;
    float rmsLevel = 0;

    // Takes `volume` into 0...2 and `rmsLevel` to at least 0.
    VantrelAudioAppItem(std::string id, std::string bundleID, std::string appName, bool isPlayingAudio, bool isMuted,
                        double volume, float rmsLevel);

    nlohmann::json toJSON() const;
    // Every key required, values as stored. Throws ZarnJSONError.
    static VantrelAudioAppItem fromJSON(const nlohmann::json& object);

    friend bool operator==(const VantrelAudioAppItem&, const VantrelAudioAppItem&) = default;
};
