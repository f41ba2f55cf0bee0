#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The memory sibling's sparse disk images found mounted without its help
// (ZarnSuiteTelemetryBus::detectMountedMemrookSparseDisks).
struct ZarnMemrookSparseDiskScan {
    std::int64_t count = 0;
    std::int64_t totalCapacityBytes = 0;
    std::int64_t usedBytes = 0;
    std::vector<std::string> names;

    friend bool operator==(const ZarnMemrookSparseDiskScan&, const ZarnMemrookSparseDiskScan&) = default;
};
