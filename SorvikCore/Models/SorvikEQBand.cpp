/*
 * Builds equaliser bands, labels them and moves them to and from JSON. New bands get their gain
 * and Q clamped by the constructor, while bands read from a file go through stored, which keeps
 * the numbers unclamped.
 */
#include "SorvikCore/Models/SorvikEQBand.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

#include <cmath>
#include <fmt/format.h>

SorvikEQBand::SorvikEQBand(int id, double frequencyHz, double gainDB, double qFactor)
    : id(id), frequencyHz(frequencyHz), gainDB(clampedToRange(gainDB, -12, 12)), qFactor(clampedToRange(qFactor, 0.3, 8)) {}

std::string SorvikEQBand::shortLabel() const {
    if (frequencyHz >= 1000) {
        const double kilohertz = frequencyHz / 1000;
        // Whole kilohertz lose the decimal: 2000 Hz gives "2k", while 12500 Hz gives "12.5k".
        if (kilohertz == std::floor(kilohertz)) {
            return fmt::format("{:.0f}k", kilohertz);
        }
        return fmt::format("{:.1f}k", kilohertz);
    }
    // Cut toward zero; adding 0 turns a -0 into 0.
    return fmt::format("{:.0f}", std::trunc(frequencyHz) + 0.0);
}

std::vector<SorvikEQBand> SorvikEQBand::flatBands() {
    std::vector<SorvikEQBand> bands;
    bands.reserve(standardFrequencies.size());
    for (std::size_t index = 0; index < standardFrequencies.size(); ++index) {
        // The id is the position in standardFrequencies, so 31 Hz gets 0 and 16000 Hz gets 9.
        bands.emplace_back(static_cast<int>(index), standardFrequencies[index], 0.0, 1.2);
    }
    return bands;
}

SorvikEQBand SorvikEQBand::stored(int id, double frequencyHz, double gainDB, double qFactor) {
    // The 0 and 1 are only placeholders. Assigning the members afterwards bypasses the clamping,
    // so a stored gain of 20 stays 20 and does not become 12.
    SorvikEQBand band(id, frequencyHz, 0, 1);
    band.gainDB = gainDB;
    band.qFactor = qFactor;
    return band;
}

nlohmann::json SorvikEQBand::toJSON() const {
    return {{"id", id}, {"frequencyHz", frequencyHz}, {"gainDB", gainDB}, {"qFactor", qFactor}};
}

SorvikEQBand SorvikEQBand::fromJSON(const nlohmann::json& object) {
    return stored(SorvikJSONCoding::requireInt(object, "id"), ZarnJSON::requireNumber(object, "frequencyHz"),
                  ZarnJSON::requireNumber(object, "gainDB"), ZarnJSON::requireNumber(object, "qFactor"));
}
