#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

// One band of the ten-band equaliser, identified by its position.
struct SorvikEQBand {
    int id;
    double frequencyHz;
    double gainDB;
    double qFactor;

    // Keeps id and frequency as given; gain to -12..12 dB, Q to 0.3..8.
    SorvikEQBand(int id, double frequencyHz, double gainDB, double qFactor);

    // The label under the band's fader: "62", "1k", "1.5k", "16k".
    std::string shortLabel() const;

    bool operator==(const SorvikEQBand&) const = default;

    static constexpr std::array<double, 10> standardFrequencies{31,   62,   125,  250,  500,
                                                                1000, 2000, 4000, 8000, 16000};

    // Ten bands at the standard frequencies, 0 dB, Q 1.2.
    static std::vector<SorvikEQBand> flatBands();

    // A band exactly as a project file holds it.
    static SorvikEQBand stored(int id, double frequencyHz, double gainDB, double qFactor);

    // The record's object in a project file; reading takes every key as stored and
    // throws ZarnJSONError for a missing or mistyped one.
    nlohmann::json toJSON() const;
    static SorvikEQBand fromJSON(const nlohmann::json& object);
};
