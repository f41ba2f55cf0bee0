/*
 * Writes a peak bin as a JSON object of three numbers and reads it back, narrowing each number to
 * float.
 */
#include "SorvikCore/Models/WaveformPeakBin.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

nlohmann::json WaveformPeakBin::toJSON() const {
    return {{"min", min}, {"max", max}, {"rms", rms}};
}

WaveformPeakBin WaveformPeakBin::fromJSON(const nlohmann::json& object) {
    return {static_cast<float>(ZarnJSON::requireNumber(object, "min")),
            static_cast<float>(ZarnJSON::requireNumber(object, "max")),
            static_cast<float>(ZarnJSON::requireNumber(object, "rms"))};
}
