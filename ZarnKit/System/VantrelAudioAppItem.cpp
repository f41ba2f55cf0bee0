/*
 * Represents one application's mixer channel and converts it to and from JSON. Building a channel
 * in code limits its volume and level, whereas parsing puts the stored numbers back unlimited
 * after construction.
 */
#include "ZarnKit/System/VantrelAudioAppItem.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

using namespace ZarnJSON;

// The level test is false for NaN as well as for negative numbers, so both become 0. There is no
// upper limit on the level.
VantrelAudioAppItem::VantrelAudioAppItem(std::string id, std::string bundleID, std::string appName, bool isPlayingAudio,
                                         bool isMuted, double volume, float rmsLevel)
    : id(std::move(id)), bundleID(std::move(bundleID)), appName(std::move(appName)), isPlayingAudio(isPlayingAudio),
      isMuted(isMuted), volume(ZarnSuiteValueLimits::clamped(volume, 0.0, 2.0)),
      rmsLevel(rmsLevel >= 0 ? rmsLevel : 0.0f) {}

nlohmann::json VantrelAudioAppItem::toJSON() const {
    return {{"id", id},         {"bundleID", bundleID}, {"appName", appName},  {"isPlayingAudio", isPlayingAudio},
            {"isMuted", isMuted}, {"volume", volume},   {"rmsLevel", rmsLevel}};
}

VantrelAudioAppItem VantrelAudioAppItem::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A mixer channel is a JSON object.");
    // The two trailing zeros only fill the limited parameters. The real numbers are assigned
    // below, so a stored volume of 2.5 stays 2.5 instead of becoming 2.
    VantrelAudioAppItem item(requireString(object, "id"), requireString(object, "bundleID"),
                             requireString(object, "appName"), requireBool(object, "isPlayingAudio"),
                             requireBool(object, "isMuted"), 0, 0);
    item.volume = requireNumber(object, "volume");
    item.rmsLevel = ZarnSuiteJSONCoding::requireFloat(object, "rmsLevel");
    return item;
}
