/*
 * Holds a focus session's state with its shield and daily figures, derives the session's progress,
 * and converts it to and from JSON. Reading is lenient: most keys have a fallback, and every value
 * read goes through the constructor, so the same limits hold for parsed and for made statuses.
 * Writing leaves out the task and project keys that have no value, which the reader takes back as
 * absent. The fields stay public, so the progress calculation still protects itself against later
 * changes.
 */
#include "ZarnKit/System/SkelmarLiveStatus.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;
using ZarnSuiteValueLimits::atLeast;
using ZarnSuiteValueLimits::clamped;

// Sets every member, so the default values in the class definition play no part in a status built
// here. A total of at least 1 keeps it usable as a divisor. `remainingSeconds` isn't compared with
// `totalSeconds`, so it may be the larger of the two.
SkelmarLiveStatus::SkelmarLiveStatus(TimePoint timestamp, std::int32_t senderPID, bool isRunning, bool isBreak,
                                     std::string sessionModeRaw, std::int64_t remainingSeconds,
                                     std::int64_t totalSeconds, std::string currentIntention,
                                     std::optional<std::string> activeTaskID,
                                     std::optional<std::string> activeTaskTitle,
                                     std::optional<std::string> activeProjectName, bool isShieldActive,
                                     std::int64_t lockedAppsCount, std::int64_t blockedDomainsCount, bool isStrictMode,
                                     bool isAmbientPlaying, std::int64_t focusScorePercent,
                                     std::int64_t completedSessionsToday, std::int64_t currentStreakDays,
                                     double todayProductiveSeconds, bool isDockedInsideDutaline)
    : timestamp(timestamp), senderPID(senderPID), isRunning(isRunning), isBreak(isBreak),
      sessionModeRaw(std::move(sessionModeRaw)), remainingSeconds(atLeast(remainingSeconds, std::int64_t{0})),
      totalSeconds(atLeast(totalSeconds, std::int64_t{1})), currentIntention(std::move(currentIntention)),
      activeTaskID(std::move(activeTaskID)), activeTaskTitle(std::move(activeTaskTitle)),
      activeProjectName(std::move(activeProjectName)), isShieldActive(isShieldActive),
      lockedAppsCount(atLeast(lockedAppsCount, std::int64_t{0})),
      blockedDomainsCount(atLeast(blockedDomainsCount, std::int64_t{0})), isStrictMode(isStrictMode),
      isAmbientPlaying(isAmbientPlaying), focusScorePercent(clamped(focusScorePercent, std::int64_t{0}, std::int64_t{100})),
      completedSessionsToday(atLeast(completedSessionsToday, std::int64_t{0})),
      currentStreakDays(atLeast(currentStreakDays, std::int64_t{0})),
      todayProductiveSeconds(atLeast(todayProductiveSeconds, 0.0)), isDockedInsideDutaline(isDockedInsideDutaline) {}

bool SkelmarLiveStatus::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

// Counts from what is left: 300 of 1500 seconds remaining gives 1 - 0.2 = 0.8. With 1800 remaining
// of 1500 the result would be -0.2, and the clamp makes it 0; a negative remainder would pass 1
// and is cut to 1.
double SkelmarLiveStatus::progress() const {
    // Repeats the constructor's lower limit because `totalSeconds` can be assigned directly
    // afterwards, and a zero would otherwise divide.
    const double total = static_cast<double>(std::max<std::int64_t>(1, totalSeconds));
    return clamped(1.0 - static_cast<double>(remainingSeconds) / total, 0.0, 1.0);
}

nlohmann::json SkelmarLiveStatus::toJSON() const {
    // These keys are written even when they hold their default, so a reader needn't know the
    // fallbacks to understand the object.
    nlohmann::json object = {{"timestamp", date(timestamp)},
                             {"senderPID", senderPID},
                             {"isRunning", isRunning},
                             {"isBreak", isBreak},
                             {"sessionModeRaw", sessionModeRaw},
                             {"remainingSeconds", remainingSeconds},
                             {"totalSeconds", totalSeconds},
                             {"currentIntention", currentIntention},
                             {"isShieldActive", isShieldActive},
                             {"lockedAppsCount", lockedAppsCount},
                             {"blockedDomainsCount", blockedDomainsCount},
                             {"isStrictMode", isStrictMode},
                             {"isAmbientPlaying", isAmbientPlaying},
                             {"focusScorePercent", focusScorePercent},
                             {"completedSessionsToday", completedSessionsToday},
                             {"currentStreakDays", currentStreakDays},
                             {"todayProductiveSeconds", todayProductiveSeconds},
                             {"isDockedInsideDutaline", isDockedInsideDutaline}};
    // An absent optional leaves its key out instead of writing null. A present but empty string is
    // still written, which keeps it distinct from no value.
    if (activeTaskID) object["activeTaskID"] = *activeTaskID;
    if (activeTaskTitle) object["activeTaskTitle"] = *activeTaskTitle;
    if (activeProjectName) object["activeProjectName"] = *activeProjectName;
    return object;
}

SkelmarLiveStatus SkelmarLiveStatus::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A live status is a JSON object.");
    // The fallbacks used from here on repeat the default values in the class definition. The two
    // sets aren't linked in code, so a change to one needs the same change in the other.
    const auto flag = [&object](const char* key) { return optionalBool(object, key).value_or(false); };
    // The fallback is used for an absent value, not for an unsuitable one: a stored -5 is passed
    // on as -5 and raised by the constructor.
    const auto count = [&object](const char* key, std::int64_t fallback) {
        return optionalWholeNumber(object, key).value_or(fallback);
    };
    // The values are matched to the constructor by position, and neighbours often share a type, so
    // two swapped lines would compile and mix up fields. Each time falls back on its own: with
    // neither key present, 1500 of 1500 gives a progress of 0, while a lone `totalSeconds` of 3000
    // meets a remainder of 1500 and gives 0.5. A stored score of 130 comes out as 100.
    return {requireDate(object, "timestamp"),
            requirePID(object, "senderPID"),
            flag("isRunning"),
            flag("isBreak"),
            optionalString(object, "sessionModeRaw").value_or("pomodoro25"),
            count("remainingSeconds", 1500),
            count("totalSeconds", 1500),
            optionalString(object, "currentIntention").value_or(""),
            optionalString(object, "activeTaskID"),
            optionalString(object, "activeTaskTitle"),
            optionalString(object, "activeProjectName"),
            flag("isShieldActive"),
            count("lockedAppsCount", 0),
            count("blockedDomainsCount", 0),
            flag("isStrictMode"),
            flag("isAmbientPlaying"),
            count("focusScorePercent", 0),
            count("completedSessionsToday", 0),
            count("currentStreakDays", 0),
            optionalNumber(object, "todayProductiveSeconds").value_or(0),
            flag("isDockedInsideDutaline")};
}
