#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/System/ZarnScreenRect.hpp"

// The task dock sibling's day plan and the frames of its two windows (the dock targets of
// ZarnSuiteTelemetryBus::detectDockDropTarget). Read tolerantly, as SkelmarLiveStatus.
struct DutalineLiveStatus {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint timestamp;
    std::int32_t senderPID = 0;
    std::int64_t openTodayCount = 0;
    std::int64_t completedTodayCount = 0;
    std::int64_t overdueCount = 0;
    std::int64_t inProgressCount = 0;
    std::int64_t plannedMinutesToday = 0;
    std::int64_t dailyCapacityMinutes = 360;
    std::optional<std::string> nextBestTaskID;
    std::optional<std::string> nextBestTaskTitle;
    std::int64_t nextBestTaskMinutes = 25;
    std::optional<ZarnScreenRect> miniPanelFrame;
    std::optional<ZarnScreenRect> studioWindowFrame;
    bool isSkelmarDockedInside = false;

    // Counts at least 0, the day's capacity at least 30 minutes, the next task at least 5.
    DutalineLiveStatus(TimePoint timestamp, std::int32_t senderPID, std::int64_t openTodayCount,
                       std::int64_t completedTodayCount, std::int64_t overdueCount, std::int64_t inProgressCount,
                       std::int64_t plannedMinutesToday, std::int64_t dailyCapacityMinutes,
                       std::optional<std::string> nextBestTaskID, std::optional<std::string> nextBestTaskTitle,
                       std::int64_t nextBestTaskMinutes, std::optional<ZarnScreenRect> miniPanelFrame,
                       std::optional<ZarnScreenRect> studioWindowFrame, bool isSkelmarDockedInside);

    bool isFresh(TimePoint now, double maxAgeSeconds) const;

    nlohmann::json toJSON() const;
    // Throws ZarnJSONError for a missing "timestamp" or "senderPID", a value of the wrong type
    // or a frame without all four keys.
    static DutalineLiveStatus fromJSON(const nlohmann::json& object);

    friend bool operator==(const DutalineLiveStatus&, const DutalineLiveStatus&) = default;
};
