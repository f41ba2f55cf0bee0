#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The memory sibling's stepwise offload run, inside its live status.
struct MemrookOffloadLiveProgress {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint timestamp;
    bool isRunning = false;
    bool isCompletedSummary = false;
    std::int64_t stepIndex = 0;
    std::int64_t totalSteps = 1;
    double fractionCompleted = 0;
    std::string phaseTitleEN;
    std::string phaseTitleTR;
    std::string detailEN;
    std::string detailTR;
    std::int64_t allocatedBytes = 0;
    std::int64_t targetBytes = 0;
    std::vector<std::string> frozenAppNames;
    // Readers single out "warning" and "critical".
    std::string livePressure;

    // Takes `totalSteps` to at least 1 and `fractionCompleted` into 0...1.
    MemrookOffloadLiveProgress(TimePoint timestamp, bool isRunning, bool isCompletedSummary, std::int64_t stepIndex,
                               std::int64_t totalSteps, double fractionCompleted, std::string phaseTitleEN,
                               std::string phaseTitleTR, std::string detailEN, std::string detailTR,
                               std::int64_t allocatedBytes, std::int64_t targetBytes,
                               std::vector<std::string> frozenAppNames, std::string livePressure);

    nlohmann::json toJSON() const;
    // Every key required, values as stored. Throws ZarnJSONError.
    static MemrookOffloadLiveProgress fromJSON(const nlohmann::json& object);

    friend bool operator==(const MemrookOffloadLiveProgress&, const MemrookOffloadLiveProgress&) = default;
};
