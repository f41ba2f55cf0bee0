#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The focus-session sibling's session, shield and day. Read tolerantly: only "timestamp"
// and "senderPID" are required; a missing or null key takes its default, and the limits
// apply to read values as to made ones.
struct SkelmarLiveStatus {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint timestamp;
    std::int32_t senderPID = 0;
    bool isRunning = false;
    bool isBreak = false;
    std::string sessionModeRaw = "pomodoro25";
    std::int64_t remainingSeconds = 1500;
    std::int64_t totalSeconds = 1500;
    std::string currentIntention;
    std::optional<std::string> activeTaskID;
    std::optional<std::string> activeTaskTitle;
    std::optional<std::string> activeProjectName;
    bool isShieldActive = false;
    std::int64_t lockedAppsCount = 0;
    std::int64_t blockedDomainsCount = 0;
    bool isStrictMode = false;
    bool isAmbientPlaying = false;
    std::int64_t focusScorePercent = 0;
    std::int64_t completedSessionsToday = 0;
    std::int64_t currentStreakDays = 0;
    double todayProductiveSeconds = 0;
    bool isDockedInsideDutaline = false;

    // Counts and times at least 0, `totalSeconds` at least 1, the score within 0...100.
    SkelmarLiveStatus(TimePoint timestamp, std::int32_t senderPID, bool isRunning, bool isBreak,
                      std::string sessionModeRaw, std::int64_t remainingSeconds, std::int64_t totalSeconds,
                      std::string currentIntention, std::optional<std::string> activeTaskID,
                      std::optional<std::string> activeTaskTitle, std::optional<std::string> activeProjectName,
                      bool isShieldActive, std::int64_t lockedAppsCount, std::int64_t blockedDomainsCount,
                      bool isStrictMode, bool isAmbientPlaying, std::int64_t focusScorePercent,
                      std::int64_t completedSessionsToday, std::int64_t currentStreakDays,
                      double todayProductiveSeconds, bool isDockedInsideDutaline);

    bool isFresh(TimePoint now, double maxAgeSeconds) const;
    // The share of the focus period already spent, 0...1.
    double progress() const;

    nlohmann::json toJSON() const;
    // Throws ZarnJSONError for a missing "timestamp" or "senderPID" or a value of the wrong type.
    static SkelmarLiveStatus fromJSON(const nlohmann::json& object);

    friend bool operator==(const SkelmarLiveStatus&, const SkelmarLiveStatus&) = default;
};
