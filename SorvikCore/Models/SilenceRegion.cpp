#include "SorvikCore/Models/SilenceRegion.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

SilenceRegion::SilenceRegion(ZarnUUID id, double start, double end, double averageDB)
    : id_(id), start_(atLeast(start, 0)), end_(atLeast(end, start_)), averageDB_(averageDB) {}

double SilenceRegion::duration() const noexcept {
    const double length = end_ - start_;
    return length > 0 ? length : 0;
}
