/*
 * Turns the day plan into JSON and back and keeps its numbers in range. The constructor raises
 * values that are below their minimum, and fromJSON ends in that same constructor, so a status
 * read from JSON obeys the same limits as one built directly. The fields are public and toJSON
 * writes whatever they hold at that moment, so a later assignment bypasses the limits. Judging
 * freshness is left to the telemetry bus.
 */
#include "ZarnKit/System/DutalineLiveStatus.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;
using ZarnSuiteValueLimits::atLeast;

// Inside the initializers a repeated name means the parameter, not the member. An overdue count of
// -3 becomes 0, a capacity of 0 becomes 30 and a next task of 2 minutes becomes 5; the process ID,
// texts and frames are taken as given.
DutalineLiveStatus::DutalineLiveStatus(TimePoint timestamp, std::int32_t senderPID, std::int64_t openTodayCount,
                                       std::int64_t completedTodayCount, std::int64_t overdueCount,
                                       std::int64_t inProgressCount, std::int64_t plannedMinutesToday,
                                       std::int64_t dailyCapacityMinutes, std::optional<std::string> nextBestTaskID,
                                       std::optional<std::string> nextBestTaskTitle, std::int64_t nextBestTaskMinutes,
                                       std::optional<ZarnScreenRect> miniPanelFrame,
                                       std::optional<ZarnScreenRect> studioWindowFrame, bool isSkelmarDockedInside)
    : timestamp(timestamp), senderPID(senderPID), openTodayCount(atLeast(openTodayCount, std::int64_t{0})),
      completedTodayCount(atLeast(completedTodayCount, std::int64_t{0})),
      overdueCount(atLeast(overdueCount, std::int64_t{0})), inProgressCount(atLeast(inProgressCount, std::int64_t{0})),
      plannedMinutesToday(atLeast(plannedMinutesToday, std::int64_t{0})),
      dailyCapacityMinutes(atLeast(dailyCapacityMinutes, std::int64_t{30})), nextBestTaskID(std::move(nextBestTaskID)),
      nextBestTaskTitle(std::move(nextBestTaskTitle)), nextBestTaskMinutes(atLeast(nextBestTaskMinutes, std::int64_t{5})),
      miniPanelFrame(miniPanelFrame), studioWindowFrame(studioWindowFrame), isSkelmarDockedInside(isSkelmarDockedInside) {}

bool DutalineLiveStatus::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

nlohmann::json DutalineLiveStatus::toJSON() const {
    nlohmann::json object = {{"timestamp", date(timestamp)},
                             {"senderPID", senderPID},
                             {"openTodayCount", openTodayCount},
                             {"completedTodayCount", completedTodayCount},
                             {"overdueCount", overdueCount},
                             {"inProgressCount", inProgressCount},
                             {"plannedMinutesToday", plannedMinutesToday},
                             {"dailyCapacityMinutes", dailyCapacityMinutes},
                             {"nextBestTaskMinutes", nextBestTaskMinutes},
                             {"isSkelmarDockedInside", isSkelmarDockedInside}};
    // An absent optional leaves its key out instead of writing null, and fromJSON reads the
    // missing key back as absent.
    if (nextBestTaskID) object["nextBestTaskID"] = *nextBestTaskID;
    if (nextBestTaskTitle) object["nextBestTaskTitle"] = *nextBestTaskTitle;
    if (miniPanelFrame) object["miniPanelFrame"] = miniPanelFrame->toJSON();
    if (studioWindowFrame) object["studioWindowFrame"] = studioWindowFrame->toJSON();
    return object;
}

DutalineLiveStatus DutalineLiveStatus::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A live status is a JSON object.");
    // The fallback stands in only for an absent value. A stored capacity of 0 is present, so it
    // reaches the constructor as 0 and becomes 30, not 360. The fallbacks passed below match the
    // member defaults in the header; change both together.
    const auto count = [&object](const char* key, std::int64_t fallback) {
        return optionalWholeNumber(object, key).value_or(fallback);
    };
    // A missing frame stays absent, while one that is present must be complete: errors from the
    // nested read pass through to the caller.
    const auto frame = [&object](const char* key) -> std::optional<ZarnScreenRect> {
        if (const auto nested = optionalObject(object, key)) return ZarnScreenRect::fromJSON(*nested);
        return std::nullopt;
    };
    // The braces call the constructor, so these lines must follow its parameter order. Neighboring
    // counts share one type, and the compiler would accept them swapped. Evaluation runs left to
    // right, so a missing timestamp is reported before a missing sender.
    return {requireDate(object, "timestamp"),
            requirePID(object, "senderPID"),
            count("openTodayCount", 0),
            count("completedTodayCount", 0),
            count("overdueCount", 0),
            count("inProgressCount", 0),
            count("plannedMinutesToday", 0),
            count("dailyCapacityMinutes", 360),
            optionalString(object, "nextBestTaskID"),
            optionalString(object, "nextBestTaskTitle"),
            count("nextBestTaskMinutes", 25),
            frame("miniPanelFrame"),
            frame("studioWindowFrame"),
            optionalBool(object, "isSkelmarDockedInside").value_or(false)};
}
