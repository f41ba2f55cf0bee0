#pragma once

#include <utility>

#include "SorvikCore/Models/StereoPCMBuffer.hpp"

// The two buffers of the mid/side split: what both channels share, and what differs.
struct StemSeparationResult {
    StereoPCMBuffer centerVocal;
    StereoPCMBuffer sideInstrumental;

    StemSeparationResult(StereoPCMBuffer centerVocal, StereoPCMBuffer sideInstrumental)
        : centerVocal(std::move(centerVocal)), sideInstrumental(std::move(sideInstrumental)) {}
};
