/*
 * Holds one silent stretch and converts it to and from JSON. The constructor orders the two ends,
 * but fromJSON writes the members directly, so duration cannot rely on that order.
 */
#include "SorvikCore/Models/SilenceRegion.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

// The end is compared with the already limited start_, which works because start_ is declared
// before end_. A start of -1 with an end of -3 gives 0 and 0.
SilenceRegion::SilenceRegion(ZarnUUID id, double start, double end, double averageDB)
    : id_(id), start_(atLeast(start, 0)), end_(atLeast(end, start_)), averageDB_(averageDB) {}

double SilenceRegion::duration() const noexcept {
    // A region read with start 5 and end 3 would give -2; it reports 0 instead, as does a
    // not-a-number length.
    const double length = end_ - start_;
    return length > 0 ? length : 0;
}

nlohmann::json SilenceRegion::toJSON() const {
    return {{"id", id_.string()}, {"start", start_}, {"end", end_}, {"averageDB", averageDB_}};
}

SilenceRegion SilenceRegion::fromJSON(const nlohmann::json& object) {
    SilenceRegion region(SorvikJSONCoding::requireUUID(object, "id"), 0, 0, 0);
    region.start_ = ZarnJSON::requireNumber(object, "start");
    region.end_ = ZarnJSON::requireNumber(object, "end");
    region.averageDB_ = ZarnJSON::requireNumber(object, "averageDB");
    return region;
}
