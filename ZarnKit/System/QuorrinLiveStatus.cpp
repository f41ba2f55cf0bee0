/*
 * Holds a player's track and playback state, works out how far the track has run, and converts the
 * whole to and from JSON. The constructor limits both times and the volume, but reading JSON
 * restores the stored numbers unlimited. That is why the progress calculation guards itself
 * instead of relying on the constructor.
 */
#include "ZarnKit/System/QuorrinLiveStatus.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;
using ZarnSuiteValueLimits::atLeast;
using ZarnSuiteValueLimits::clamped;

QuorrinLiveStatus::QuorrinLiveStatus(TimePoint timestamp, std::int32_t senderPID, std::string title,
                                     std::string artist, std::string album, std::string qualityBadge, bool isPlaying,
                                     double elapsedSeconds, double durationSeconds, double volume)
    : timestamp(timestamp), senderPID(senderPID), title(std::move(title)), artist(std::move(artist)),
      album(std::move(album)), qualityBadge(std::move(qualityBadge)), isPlaying(isPlaying),
      elapsedSeconds(atLeast(elapsedSeconds, 0.0)), durationSeconds(atLeast(durationSeconds, 0.0)),
      volume(clamped(volume, 0.0, 1.0)) {}

// The verdict comes from the telemetry bus, which gets the sender's PID along with the timestamp.
bool QuorrinLiveStatus::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

double QuorrinLiveStatus::progress() const {
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // durations; `durationSeconds <= 0` would let NaN through to the division.
    if (!(durationSeconds > 0)) return 0;
    // 90 of 180 seconds gives 0.5; 200 of 180 gives about 1.11, which is cut to 1.
    return clamped(elapsedSeconds / durationSeconds, 0.0, 1.0);
}

nlohmann::json QuorrinLiveStatus::toJSON() const {
    return {{"timestamp", date(timestamp)}, {"senderPID", senderPID},
            {"title", title},               {"artist", artist},
            {"album", album},               {"qualityBadge", qualityBadge},
            {"isPlaying", isPlaying},       {"elapsedSeconds", elapsedSeconds},
            {"durationSeconds", durationSeconds}, {"volume", volume}};
}

QuorrinLiveStatus QuorrinLiveStatus::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A live status is a JSON object.");
    // The three zeros stand in for both times and the volume, which are set below without the
    // constructor's limits. A stored volume of 1.4 thus stays 1.4.
    QuorrinLiveStatus status(requireDate(object, "timestamp"), requirePID(object, "senderPID"),
                             requireString(object, "title"), requireString(object, "artist"),
                             requireString(object, "album"), requireString(object, "qualityBadge"),
                             requireBool(object, "isPlaying"), 0, 0, 0);
    status.elapsedSeconds = requireNumber(object, "elapsedSeconds");
    status.durationSeconds = requireNumber(object, "durationSeconds");
    status.volume = requireNumber(object, "volume");
    return status;
}
