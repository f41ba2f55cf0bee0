#pragma once

#include <nlohmann/json.hpp>

// Settings of the silence scan, stored in every project.
struct SilenceDetectionConfig {
    double thresholdDB;        // dBFS below which audio counts as silence
    double minSilenceDuration; // seconds
    double speechPadding;      // seconds of silence left beside the speech
    double retainedGap;        // seconds left between speech pieces after a trim

    // Clamps to -72..-12 dB, 0.1..5 s, 0..0.5 s and 0..1 s.
    SilenceDetectionConfig(double thresholdDB, double minSilenceDuration, double speechPadding, double retainedGap);

    bool operator==(const SilenceDetectionConfig&) const = default;

    // Settings exactly as a project file holds them.
    static SilenceDetectionConfig stored(double thresholdDB, double minSilenceDuration, double speechPadding,
                                         double retainedGap);

    // The record's object in a project file; reading takes every key as stored and
    // throws ZarnJSONError for a missing or mistyped one.
    nlohmann::json toJSON() const;
    static SilenceDetectionConfig fromJSON(const nlohmann::json& object);
};
