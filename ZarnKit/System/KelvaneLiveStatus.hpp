#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The thermal sibling's load, temperature, fan and power readings.
struct KelvaneLiveStatus {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint timestamp;
    std::int32_t senderPID = 0;
    double cpuTotalPercent = 0;
    double gpuTotalPercent = 0;
    double memoryUsedPercent = 0;
    std::int64_t swapUsedBytes = 0;
    std::optional<double> cpuTempCelsius;
    std::optional<double> gpuTempCelsius;
    std::optional<double> socTempCelsius;
    std::optional<std::int64_t> fanMaxRPM;
    std::optional<double> systemWatts;
    std::int64_t healthScore = 0;
    std::string thermalState;
    std::optional<std::int64_t> nvmeHealthPercent;

    bool isFresh(TimePoint now, double maxAgeSeconds) const;
    // The processor's temperature, else the chip's, else the graphics processor's.
    std::optional<double> headlineTempCelsius() const;

    nlohmann::json toJSON() const;
    // Optional keys missing or null read as absent; the rest required, as stored. Throws ZarnJSONError.
    static KelvaneLiveStatus fromJSON(const nlohmann::json& object);

    friend bool operator==(const KelvaneLiveStatus&, const KelvaneLiveStatus&) = default;
};
