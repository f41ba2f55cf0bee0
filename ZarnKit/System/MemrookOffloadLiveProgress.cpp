#include "ZarnKit/System/MemrookOffloadLiveProgress.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;

// The limits on `totalSteps` and `fractionCompleted` apply here and nowhere later, since the
// fields stay public and writable. A total of 0 becomes 1 and a fraction of 1.2 becomes 1.0, while
// `stepIndex` and both byte counts are kept as given, even when negative.
MemrookOffloadLiveProgress::MemrookOffloadLiveProgress(TimePoint timestamp, bool isRunning, bool isCompletedSummary,
                                                       std::int64_t stepIndex, std::int64_t totalSteps,
                                                       double fractionCompleted, std::string phaseTitleEN,
                                                       std::string phaseTitleTR, std::string detailEN,
                                                       std::string detailTR, std::int64_t allocatedBytes,
                                                       std::int64_t targetBytes, std::vector<std::string> frozenAppNames,
                                                       std::string livePressure)
    : timestamp(timestamp), isRunning(isRunning), isCompletedSummary(isCompletedSummary), stepIndex(stepIndex),
      totalSteps(ZarnSuiteValueLimits::atLeast(totalSteps, std::int64_t{1})),
      fractionCompleted(ZarnSuiteValueLimits::clamped(fractionCompleted, 0.0, 1.0)), phaseTitleEN(std::move(phaseTitleEN)),
      phaseTitleTR(std::move(phaseTitleTR)), detailEN(std::move(detailEN)), detailTR(std::move(detailTR)),
      allocatedBytes(allocatedBytes), targetBytes(targetBytes), frozenAppNames(std::move(frozenAppNames)),
      livePressure(std::move(livePressure)) {}

nlohmann::json MemrookOffloadLiveProgress::toJSON() const {
    return {{"timestamp", date(timestamp)},
            {"isRunning", isRunning},
            {"isCompletedSummary", isCompletedSummary},
            {"stepIndex", stepIndex},
            {"totalSteps", totalSteps},
            {"fractionCompleted", fractionCompleted},
            {"phaseTitleEN", phaseTitleEN},
            {"phaseTitleTR", phaseTitleTR},
            {"detailEN", detailEN},
            {"detailTR", detailTR},
            {"allocatedBytes", allocatedBytes},
            {"targetBytes", targetBytes},
            {"frozenAppNames", frozenAppNames},
            {"livePressure", livePressure}};
}

// A missing key throws before any snapshot is returned, so a caller gets a complete one or none.
MemrookOffloadLiveProgress MemrookOffloadLiveProgress::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("An offload progress is a JSON object.");
    // The 1 and 0 in the middle hold the places of `totalSteps` and `fractionCompleted`. They lie
    // inside the constructor's limits and are replaced just below.
    MemrookOffloadLiveProgress progress(
        requireDate(object, "timestamp"), requireBool(object, "isRunning"), requireBool(object, "isCompletedSummary"),
        requireWholeNumber(object, "stepIndex"), 1, 0, requireString(object, "phaseTitleEN"),
        requireString(object, "phaseTitleTR"), requireString(object, "detailEN"), requireString(object, "detailTR"),
        requireWholeNumber(object, "allocatedBytes"), requireWholeNumber(object, "targetBytes"),
        requireStringList(object, "frozenAppNames"), requireString(object, "livePressure"));
    // Assigned after construction to get past the limits: a stored total of 0 stays 0 here, where
    // the constructor would have made it 1.
    progress.totalSteps = requireWholeNumber(object, "totalSteps");
    progress.fractionCompleted = requireNumber(object, "fractionCompleted");
    return progress;
}
