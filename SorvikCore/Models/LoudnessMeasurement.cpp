/*
 * Turns a loudness result into display text and into JSON. The member functions toJSON and
 * fromJSON do the conversion, and the free functions at the end forward to them under the names
 * nlohmann::json looks up, so the type also converts implicitly or inside containers.
 */
#include "SorvikCore/Models/LoudnessMeasurement.hpp"

#include <fmt/format.h>

#include "Platform/JSON/ZarnJSON.hpp"

std::string LoudnessMeasurement::formattedIntegrated() const {
    // The default of -70 falls under this cut-off, so a measurement nobody filled in shows as
    // minus infinity, while -69.4 prints as a number.
    if (integratedLUFS <= -69.5) return "-\u221E LUFS";
    return fmt::format("{:.1f} LUFS", integratedLUFS);
}

std::string LoudnessMeasurement::formattedTruePeak() const {
    if (truePeakDBTP <= -90.0) return "-\u221E dBTP";
    return fmt::format("{:.1f} dBTP", truePeakDBTP);
}

nlohmann::json LoudnessMeasurement::toJSON() const {
    return nlohmann::json{{"integratedLUFS", integratedLUFS}, {"shortTermLUFS", shortTermLUFS},
                          {"momentaryLUFS", momentaryLUFS},   {"truePeakDBTP", truePeakDBTP},
                          {"rmsDB", rmsDB},                   {"peakDB", peakDB},
                          {"duration", duration}};
}

LoudnessMeasurement LoudnessMeasurement::fromJSON(const nlohmann::json& json) {
    // The braces fill the fields by position, so this order must follow their declaration; being
    // all doubles, two swapped values would still compile.
    return LoudnessMeasurement{ZarnJSON::requireNumber(json, "integratedLUFS"), ZarnJSON::requireNumber(json, "shortTermLUFS"),
                               ZarnJSON::requireNumber(json, "momentaryLUFS"),  ZarnJSON::requireNumber(json, "truePeakDBTP"),
                               ZarnJSON::requireNumber(json, "rmsDB"),          ZarnJSON::requireNumber(json, "peakDB"),
                               ZarnJSON::requireNumber(json, "duration")};
}

void to_json(nlohmann::json& json, const LoudnessMeasurement& measurement) { json = measurement.toJSON(); }

void from_json(const nlohmann::json& json, LoudnessMeasurement& measurement) {
    measurement = LoudnessMeasurement::fromJSON(json);
}
