/*
 * Combines the mixer's master output with a list of application channels, counts channels by
 * state, and converts the whole tree to and from JSON. Each channel does its own conversion, and
 * this code keeps their order in both directions. The counts are worked out from the list on every
 * call, so they follow any change to it.
 */
#include "ZarnKit/System/VantrelLiveStatus.hpp"

#include <algorithm>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;

VantrelLiveStatus::VantrelLiveStatus(TimePoint timestamp, std::int32_t senderPID, double masterVolume,
                                     std::string outputDeviceName, std::vector<VantrelAudioAppItem> channels)
    : timestamp(timestamp), senderPID(senderPID), masterVolume(ZarnSuiteValueLimits::clamped(masterVolume, 0.0, 1.0)),
      outputDeviceName(std::move(outputDeviceName)), channels(std::move(channels)) {}

bool VantrelLiveStatus::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

// A channel that plays while muted is left out here but counted by `mutedCount`. With one playing,
// one playing and muted, and one silent, both counts are 1.
std::int64_t VantrelLiveStatus::activePlayingCount() const {
    return std::count_if(channels.begin(), channels.end(),
                         [](const auto& channel) { return channel.isPlayingAudio && !channel.isMuted; });
}

// Ignores whether the channel is playing, so the two counts needn't add up to the number of
// channels.
std::int64_t VantrelLiveStatus::mutedCount() const {
    return std::count_if(channels.begin(), channels.end(), [](const auto& channel) { return channel.isMuted; });
}

nlohmann::json VantrelLiveStatus::toJSON() const {
    // Starts as an explicit array so that a status without channels writes [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& channel : channels) list.push_back(channel.toJSON());
    return {{"timestamp", date(timestamp)},
            {"senderPID", senderPID},
            {"masterVolume", masterVolume},
            {"outputDeviceName", outputDeviceName},
            {"channels", std::move(list)}};
}

VantrelLiveStatus VantrelLiveStatus::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A live status is a JSON object.");
    std::vector<VantrelAudioAppItem> channels;
    // One malformed channel throws and rejects the whole status; no partial list is returned.
    for (const auto& channel : requireArray(object, "channels")) channels.push_back(VantrelAudioAppItem::fromJSON(channel));
    VantrelLiveStatus status(requireDate(object, "timestamp"), requirePID(object, "senderPID"), 0,
                             requireString(object, "outputDeviceName"), std::move(channels));
    // Replaces the 0 passed above, keeping a stored volume outside 0...1 as it was.
    status.masterVolume = requireNumber(object, "masterVolume");
    return status;
}
