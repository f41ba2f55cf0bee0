#pragma once

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"

// One silence found in a clip, in timeline seconds.
class SilenceRegion {
public:
    // A negative or not-a-number start becomes 0; an end before the start (or not a number) becomes the start.
    SilenceRegion(ZarnUUID id, double start, double end, double averageDB);

    const ZarnUUID& id() const noexcept { return id_; }
    double start() const noexcept { return start_; }
    double end() const noexcept { return end_; }
    double averageDB() const noexcept { return averageDB_; }
    double duration() const noexcept;

    bool operator==(const SilenceRegion&) const = default;

    // No stored format holds it; the object form serves tools and tests. Every key
    // is required on reading.
    nlohmann::json toJSON() const;
    static SilenceRegion fromJSON(const nlohmann::json& object);

private:
    ZarnUUID id_;
    double start_;
    double end_;
    double averageDB_;
};
