#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The result of one loudness analysis. Values are stored as given, without clamping.
struct LoudnessMeasurement {
    double integratedLUFS = -70.0;
    double shortTermLUFS = -70.0;
    double momentaryLUFS = -70.0;
    double truePeakDBTP = -120.0;
    double rmsDB = -120.0;
    double peakDB = -120.0;
    double duration = 0.0;

    // "-∞ LUFS" at or below -69.5, else "%.1f LUFS".
    std::string formattedIntegrated() const;
    // "-∞ dBTP" at or below -90, else "%.1f dBTP".
    std::string formattedTruePeak() const;

    nlohmann::json toJSON() const;
    // Every key is required and must be a number; throws ZarnJSONError naming the key.
    static LoudnessMeasurement fromJSON(const nlohmann::json& json);

    bool operator==(const LoudnessMeasurement&) const = default;
};

void to_json(nlohmann::json& json, const LoudnessMeasurement& measurement);
void from_json(const nlohmann::json& json, LoudnessMeasurement& measurement);
