#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One picture of the machine's memory: physical memory, the compressor, swap and the memory
// sibling's extensions (disk pools, sparse disk images, RAM disks). Built by
// ZarnSuiteTelemetryBus::readVirtualMemorySummary. Sums saturate and shares are clamped, so
// no figure of a sibling's file can overflow or divide by zero.
struct ZarnVirtualMemorySummary {
    std::int64_t physicalTotalBytes = 0;
    std::int64_t physicalUsedBytes = 0;
    std::int64_t compressedBytes = 0;
    std::int64_t swapTotalBytes = 0;
    std::int64_t swapUsedBytes = 0;
    std::int64_t swapFileCount = 0;
    bool swapEncrypted = false;
    std::string pressureLevel;
    bool isMemrookRunning = false;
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

    bool isSwapActive() const;
    bool isMemrookVirtualExpansionActive() const;
    // Swap that is allocated but holds nothing does not count.
    bool isAnyVirtualMemoryActive() const;

    double physicalUsedPercent() const;
    double swapUsedPercent() const;
    double virtualUsedPercent() const;

    std::int64_t totalMemrookVirtualCapacityBytes() const;
    std::int64_t totalVirtualAllocatedBytes() const;
    // A RAM disk counts as fully used.
    std::int64_t totalVirtualUsedBytes() const;
    std::int64_t totalEffectiveMemoryCapacityBytes() const;
    std::int64_t totalEffectiveUsedBytes() const;

    // "Pool 64.00 GB + Swap 2.50 GB" and the like; empty when nothing is active.
    std::string compactBadgeText() const;
    // "1.50 GB / 4.00 GB", or "0 B" with nothing allocated.
    std::string virtualSpaceUsageText() const;
    // "250M", "1.5G", "150G".
    std::string compactVirtualUsedToken() const;

    friend bool operator==(const ZarnVirtualMemorySummary&, const ZarnVirtualMemorySummary&) = default;
};
