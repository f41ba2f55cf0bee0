/*
 * Carries the thermal readings to and from JSON and picks one temperature to show first. Sensor
 * values that may be lacking are optionals: they are left out when writing and stay absent when
 * reading, so a missing sensor never looks like a reading of 0. Load, swap, health score and
 * thermal state must be present.
 */
#include "ZarnKit/System/KelvaneLiveStatus.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;

bool KelvaneLiveStatus::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<double> KelvaneLiveStatus::headlineTempCelsius() const {
    // Tests presence, not size or value. With no processor reading, 48 for the chip and 61 for the
    // graphics processor, the result is 48, and a reading of 0 would still be taken.
    if (cpuTempCelsius) return cpuTempCelsius;
    if (socTempCelsius) return socTempCelsius;
    // Absent when none of the three was measured.
    return gpuTempCelsius;
}

nlohmann::json KelvaneLiveStatus::toJSON() const {
    nlohmann::json object = {{"timestamp", date(timestamp)},
                             {"senderPID", senderPID},
                             {"cpuTotalPercent", cpuTotalPercent},
                             {"gpuTotalPercent", gpuTotalPercent},
                             {"memoryUsedPercent", memoryUsedPercent},
                             {"swapUsedBytes", swapUsedBytes},
                             {"healthScore", healthScore},
                             {"thermalState", thermalState}};
    // These keys appear only for values that exist; the dereference is valid only behind its
    // check.
    if (cpuTempCelsius) object["cpuTempCelsius"] = *cpuTempCelsius;
    if (gpuTempCelsius) object["gpuTempCelsius"] = *gpuTempCelsius;
    if (socTempCelsius) object["socTempCelsius"] = *socTempCelsius;
    if (fanMaxRPM) object["fanMaxRPM"] = *fanMaxRPM;
    if (systemWatts) object["systemWatts"] = *systemWatts;
    if (nvmeHealthPercent) object["nvmeHealthPercent"] = *nvmeHealthPercent;
    return object;
}

KelvaneLiveStatus KelvaneLiveStatus::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A live status is a JSON object.");
    // Values go to the members by position, in the header's order. The optional temperatures, fan
    // speed and power come before the required health score, unlike in toJSON, where the required
    // keys are written first.
    return {requireDate(object, "timestamp"),
            requirePID(object, "senderPID"),
            requireNumber(object, "cpuTotalPercent"),
            requireNumber(object, "gpuTotalPercent"),
            requireNumber(object, "memoryUsedPercent"),
            requireWholeNumber(object, "swapUsedBytes"),
            optionalNumber(object, "cpuTempCelsius"),
            optionalNumber(object, "gpuTempCelsius"),
            optionalNumber(object, "socTempCelsius"),
            optionalWholeNumber(object, "fanMaxRPM"),
            optionalNumber(object, "systemWatts"),
            requireWholeNumber(object, "healthScore"),
            requireString(object, "thermalState"),
            optionalWholeNumber(object, "nvmeHealthPercent")};
}
