#include "SorvikCore/Models/LoudnessMeasurement.hpp"

#include <stdexcept>

#include <fmt/format.h>

namespace {

double requiredNumber(const nlohmann::json& json, const char* key) {
    if (!json.is_object()) throw std::invalid_argument("loudness measurement is not an object");
    const auto found = json.find(key);
    if (found == json.end()) throw std::invalid_argument(std::string("missing key \"") + key + "\"");
    // nlohmann would turn a boolean into a number; the record wants a real number.
    if (!found->is_number()) throw std::invalid_argument(std::string("key \"") + key + "\" is not a number");
    return found->get<double>();
}

} // namespace

std::string LoudnessMeasurement::formattedIntegrated() const {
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
    return LoudnessMeasurement{requiredNumber(json, "integratedLUFS"), requiredNumber(json, "shortTermLUFS"),
                               requiredNumber(json, "momentaryLUFS"),  requiredNumber(json, "truePeakDBTP"),
                               requiredNumber(json, "rmsDB"),          requiredNumber(json, "peakDB"),
                               requiredNumber(json, "duration")};
}

void to_json(nlohmann::json& json, const LoudnessMeasurement& measurement) { json = measurement.toJSON(); }

void from_json(const nlohmann::json& json, LoudnessMeasurement& measurement) {
    measurement = LoudnessMeasurement::fromJSON(json);
}
