#pragma once

#include <nlohmann/json.hpp>

#include "SorvikCore/Models/MasteringPreset.hpp"
#include "SorvikCore/Models/SorvikEQBand.hpp"

#include <vector>

// The switches and values of every stage of the mastering chain.
struct MasteringChainSettings {
    MasteringPreset preset; // the preset these were made from; a hand edit makes it custom
    bool eqEnabled;
    std::vector<SorvikEQBand> eqBands;
    bool highPassEnabled;
    double highPassHz;
    bool noiseGateEnabled;
    double noiseGateThresholdDB;
    bool deEsserEnabled;
    double deEsserAmount;
    double presenceBoostDB; // no switch of its own
    bool compressorEnabled;
    double compressorThresholdDB;
    double compressorRatio;
    bool limiterEnabled;
    double limiterCeilingDB;
    bool normalizeEnabled;
    double targetLUFS;

    // Clamps every number to its range; a band list that is not exactly ten long
    // becomes the flat bands, a list of ten is kept untouched.
    MasteringChainSettings(MasteringPreset preset, bool eqEnabled, std::vector<SorvikEQBand> eqBands,
                           bool highPassEnabled, double highPassHz, bool noiseGateEnabled, double noiseGateThresholdDB,
                           bool deEsserEnabled, double deEsserAmount, double presenceBoostDB, bool compressorEnabled,
                           double compressorThresholdDB, double compressorRatio, bool limiterEnabled,
                           double limiterCeilingDB, bool normalizeEnabled, double targetLUFS);

    bool operator==(const MasteringChainSettings&) const = default;

    // Custom, every switch off, flat bands, neutral values.
    static MasteringChainSettings bypass();

    // Settings exactly as a project file holds them: no limits, any number of bands.
    static MasteringChainSettings stored(MasteringPreset preset, bool eqEnabled, std::vector<SorvikEQBand> eqBands,
                                         bool highPassEnabled, double highPassHz, bool noiseGateEnabled,
                                         double noiseGateThresholdDB, bool deEsserEnabled, double deEsserAmount,
                                         double presenceBoostDB, bool compressorEnabled, double compressorThresholdDB,
                                         double compressorRatio, bool limiterEnabled, double limiterCeilingDB,
                                         bool normalizeEnabled, double targetLUFS);

    // The record's object in a project file; reading takes every key as stored and
    // throws ZarnJSONError for a missing or mistyped one.
    nlohmann::json toJSON() const;
    static MasteringChainSettings fromJSON(const nlohmann::json& object);
};
