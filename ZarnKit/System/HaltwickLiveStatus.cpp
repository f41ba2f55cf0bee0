/*
 * Writes the process census as JSON and reads it back strictly, with a single key that may be
 * absent. No minimums are applied on either path, unlike in DutalineLiveStatus. A failed read
 * throws before a status exists, so callers never see a partly filled one.
 */
#include "ZarnKit/System/HaltwickLiveStatus.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;

bool HaltwickLiveStatus::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

nlohmann::json HaltwickLiveStatus::toJSON() const {
    nlohmann::json object = {{"timestamp", date(timestamp)},
                             {"senderPID", senderPID},
                             {"totalProcessCount", totalProcessCount},
                             {"unresponsiveCount", unresponsiveCount},
                             {"problematicCount", problematicCount},
                             {"unresponsiveAppNames", unresponsiveAppNames},
                             {"memoryLeakCount", memoryLeakCount},
                             {"autoFrozenPIDs", autoFrozenPIDs},
                             {"reclaimedFocusBytes", reclaimedFocusBytes},
                             {"listeningPortCount", listeningPortCount}};
    // Left out when there is no profile, which fromJSON accepts for this key alone.
    if (activeFocusProfileName) object["activeFocusProfileName"] = *activeFocusProfileName;
    return object;
}

HaltwickLiveStatus HaltwickLiveStatus::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A live status is a JSON object.");
    // Fills the members by position, so the lines must follow their declaration order. The profile
    // name therefore sits between the frozen process IDs and the reclaimed bytes, although toJSON
    // adds it last. A new member needs its line at the matching place here.
    return {requireDate(object, "timestamp"),
            requirePID(object, "senderPID"),
            requireWholeNumber(object, "totalProcessCount"),
            requireWholeNumber(object, "unresponsiveCount"),
            requireWholeNumber(object, "problematicCount"),
            requireStringList(object, "unresponsiveAppNames"),
            requireWholeNumber(object, "memoryLeakCount"),
            requirePIDList(object, "autoFrozenPIDs"),
            optionalString(object, "activeFocusProfileName"),
            requireWholeNumber(object, "reclaimedFocusBytes"),
            requireWholeNumber(object, "listeningPortCount")};
}
