/*
 * Derives totals, percentages and short display texts from the summary's raw figures. Two sums
 * carry most of it: the allocated total and the used total of swap plus the sibling's extensions,
 * from which the virtual percentage, the effective totals and the texts are built. Nothing is
 * cached, so results follow the fields as they stand.
 */
#include "ZarnKit/System/ZarnVirtualMemorySummary.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"
#include "ZarnKit/Utilities/ZarnByteFormatter.hpp"

using ZarnSuiteValueLimits::add;
using ZarnSuiteValueLimits::percent;

// Swap that is merely configured counts here, unlike in isAnyVirtualMemoryActive, which needs
// bytes in use.
bool ZarnVirtualMemorySummary::isSwapActive() const { return swapUsedBytes > 0 || swapTotalBytes > 0; }

bool ZarnVirtualMemorySummary::isMemrookVirtualExpansionActive() const {
    return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
}

bool ZarnVirtualMemorySummary::isAnyVirtualMemoryActive() const {
    return isMemrookVirtualExpansionActive() || swapUsedBytes > 0;
}

double ZarnVirtualMemorySummary::physicalUsedPercent() const { return percent(physicalUsedBytes, physicalTotalBytes); }

double ZarnVirtualMemorySummary::swapUsedPercent() const { return percent(swapUsedBytes, swapTotalBytes); }

// With 1 GB used of 4 GB allocated this is 25. Used bytes beyond the allocation still give 100,
// and no allocation gives 0.
double ZarnVirtualMemorySummary::virtualUsedPercent() const {
    return percent(totalVirtualUsedBytes(), totalVirtualAllocatedBytes());
}

std::int64_t ZarnVirtualMemorySummary::totalMemrookVirtualCapacityBytes() const {
    return add(add(diskPoolVirtualBytes, sparseDiskVirtualBytes), ramDiskTotalBytes);
}

// Taking the larger swap figure keeps swap's part of the allocation from falling below its used
// part: a total of 0 with 2 GB used counts as 2 GB.
std::int64_t ZarnVirtualMemorySummary::totalVirtualAllocatedBytes() const {
    return add(std::max(swapTotalBytes, swapUsedBytes), totalMemrookVirtualCapacityBytes());
}

// Pools and sparse disks count by the space they really occupy on disk, not by their virtual size.
// RAM disks add the same figure here as to the allocation.
std::int64_t ZarnVirtualMemorySummary::totalVirtualUsedBytes() const {
    return add(add(add(swapUsedBytes, diskPoolActualDiskBytes), sparseDiskActualBytes), ramDiskTotalBytes);
}

std::int64_t ZarnVirtualMemorySummary::totalEffectiveMemoryCapacityBytes() const {
    return add(physicalTotalBytes, totalVirtualAllocatedBytes());
}

std::int64_t ZarnVirtualMemorySummary::totalEffectiveUsedBytes() const {
    return add(physicalUsedBytes, totalVirtualUsedBytes());
}

// Each part needs its own count or byte figure to be at least 1. The order is fixed: pool, sparse
// disk, RAM disk, swap.
std::string ZarnVirtualMemorySummary::compactBadgeText() const {
    std::vector<std::string> parts;
    if (activeDiskPoolCount >= 1) parts.push_back("Pool " + ZarnByteFormatter::format(diskPoolVirtualBytes));
    if (mountedSparseDiskCount >= 1) parts.push_back("vDisk " + ZarnByteFormatter::format(sparseDiskVirtualBytes));
    if (mountedRAMDiskCount >= 1) parts.push_back("RAMDisk " + ZarnByteFormatter::format(ramDiskTotalBytes));
    if (swapUsedBytes >= 1) {
        // Swap in use is listed beside the others; idle swap appears only when it would be the
        // sole part.
        parts.push_back("Swap " + ZarnByteFormatter::format(swapUsedBytes));
    } else if (swapTotalBytes >= 1 && parts.empty()) {
        parts.push_back("Swap 0 B / " + ZarnByteFormatter::format(swapTotalBytes));
    }
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : " + ") + part;
    return text;
}

std::string ZarnVirtualMemorySummary::virtualSpaceUsageText() const {
    const std::int64_t allocated = totalVirtualAllocatedBytes();
    if (allocated < 1) return "0 B";
    return ZarnByteFormatter::format(totalVirtualUsedBytes()) + " / " + ZarnByteFormatter::format(allocated);
}

std::string ZarnVirtualMemorySummary::compactVirtualUsedToken() const {
    const std::int64_t used = totalVirtualUsedBytes();
    if (used > 0) {
        // Units are decimal: 250,000,000 bytes give "250M" and 1,500,000,000 give "1.5G". The unit
        // is chosen before rounding, so 999,600,000 bytes read "1000M", not "1.0G".
        const double gigabytes = static_cast<double>(used) / 1e9;
        if (gigabytes >= 100) return fmt::format("{:.0f}G", gigabytes);
        if (gigabytes >= 1) return fmt::format("{:.1f}G", gigabytes);
        return fmt::format("{:.0f}M", static_cast<double>(used) / 1e6);
    }
    const std::int64_t allocated = totalVirtualAllocatedBytes();
    if (allocated < 1) return "0G";
    // With nothing used the token shows the allocation instead: 4 GB reads "4.0G" and 64 GB reads
    // "64G".
    const double gigabytes = static_cast<double>(allocated) / 1e9;
    return gigabytes >= 10 ? fmt::format("{:.0f}G", gigabytes) : fmt::format("{:.1f}G", gigabytes);
}
