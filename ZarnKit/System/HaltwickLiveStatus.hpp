/*
 * Plain value type for one census, built by fromJSON and written by toJSON. It declares no
 * constructor, so brace initialization follows the member order; moving a member means moving its
 * value in fromJSON too.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The process-killer sibling's process census.
struct HaltwickLiveStatus {
    using TimePoint = std::chrono::system_clock::time_point;

    // Without a value given, this is the clock's epoch.
    TimePoint timestamp;
    std::int32_t senderPID = 0;
    std::int64_t totalProcessCount = 0;
    std::int64_t unresponsiveCount = 0;
    std::int64_t problematicCount = 0;
    std::vector<std::string> unresponsiveAppNames;
    std::int64_t memoryLeakCount = 0;
    std::vector<std::int32_t> autoFrozenPIDs;
    std::optional<std::string> activeFocusProfileName;
    std::int64_t reclaimedFocusBytes = 0;
    std::int64_t listeningPortCount = 0;

    bool isFresh(TimePoint now, double maxAgeSeconds) const;

    nlohmann::json toJSON() const;
    // Every key but "activeFocusProfileName" required, as stored. Throws ZarnJSONError.
    static HaltwickLiveStatus fromJSON(const nlohmann::json& object);

    // Compares the timestamp and sender as well, so equal counts sent at different times are
    // unequal.
    friend bool operator==(const HaltwickLiveStatus&, const HaltwickLiveStatus&) = default;
};
