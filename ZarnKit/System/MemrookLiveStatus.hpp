#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZarnKit/System/MemrookOffloadLiveProgress.hpp"

// The memory sibling's view of physical memory, swap, its virtual-memory extensions (disk
// pools, sparse disk images, RAM disks) and the applications it keeps frozen.
struct MemrookLiveStatus {
    using TimePoint = std::chrono::system_clock::time_point;

    TimePoint timestamp;
    std::int32_t senderPID = 0;
    std::int64_t physicalTotalBytes = 0;
    std::int64_t physicalUsedBytes = 0;
    std::int64_t compressedBytes = 0;
    double usedPercent = 0;
    std::int64_t swapTotalBytes = 0;
    std::int64_t swapUsedBytes = 0;
    std::int64_t swapFileCount = 0;
    bool swapEncrypted = false;
    std::string pressureLevel;
    std::int64_t healthScore = 0;
    std::int64_t activeDiskPoolCount = 0;
    std::int64_t diskPoolVirtualBytes = 0;
    std::int64_t diskPoolActualDiskBytes = 0;
    std::vector<std::string> diskPoolNames;
    std::int64_t mountedSparseDiskCount = 0;
    std::int64_t sparseDiskVirtualBytes = 0;
    std::int64_t sparseDiskActualBytes = 0;
    std::vector<std::string> sparseDiskNames;
    std::int64_t mountedRAMDiskCount = 0;
    std::int64_t ramDiskTotalBytes = 0;
    std::vector<std::string> ramDiskNames;
    std::int64_t frozenAppCount = 0;
    std::vector<std::int32_t> frozenPIDs;
    std::int64_t reclaimedFromFrozenBytes = 0;
    std::optional<MemrookOffloadLiveProgress> offloadProgress;

    bool isFresh(TimePoint now, double maxAgeSeconds) const;
    bool hasVirtualDiskExpansion() const;
    // Disk pools and sparse disks (RAM disks are not counted); saturating.
    std::int64_t totalVirtualPoolCapacityBytes() const;
    std::int64_t totalVirtualDiskActualBytes() const;

    nlohmann::json toJSON() const;
    // Every key but "offloadProgress" required, values as stored. Throws ZarnJSONError.
    static MemrookLiveStatus fromJSON(const nlohmann::json& object);

    friend bool operator==(const MemrookLiveStatus&, const MemrookLiveStatus&) = default;
};
