/*
 * Carries memory, swap, virtual disk and frozen app figures to and from JSON and derives a few
 * values from them. The derived values are computed on each call from the current fields and are
 * not written, so they cannot disagree with the stored numbers. Reading is strict except for the
 * offload progress, a nested object with its own reader and writer. The freshness check is
 * delegated to the telemetry bus, as for the sibling statuses.
 */
#include "ZarnKit/System/MemrookLiveStatus.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

using namespace ZarnJSON;
using namespace ZarnSuiteJSONCoding;

bool MemrookLiveStatus::isFresh(TimePoint now, double maxAgeSeconds) const {
    return ZarnSuiteTelemetryBus::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

// Looks at the counts, not at the byte totals, so a mounted disk reported with 0 bytes still
// counts. One mounted RAM disk is enough, even though RAM disks are in neither of the sums below.
bool MemrookLiveStatus::hasVirtualDiskExpansion() const {
    return activeDiskPoolCount > 0 || mountedSparseDiskCount > 0 || mountedRAMDiskCount > 0;
}

// Covers disk pools and sparse disks only: with 100 bytes of pools, 40 of sparse disks and 16 of
// RAM disks the result is 140. The sum goes through the shared helper because the operands may be
// numbers read from JSON, and signed overflow in a plain + would be undefined behavior.
std::int64_t MemrookLiveStatus::totalVirtualPoolCapacityBytes() const {
    return ZarnSuiteValueLimits::add(diskPoolVirtualBytes, sparseDiskVirtualBytes);
}

// Adds the space really taken on disk by the same two groups as the capacity above, so the two
// totals can be compared. Keep both methods in step when a group is added.
std::int64_t MemrookLiveStatus::totalVirtualDiskActualBytes() const {
    return ZarnSuiteValueLimits::add(diskPoolActualDiskBytes, sparseDiskActualBytes);
}

nlohmann::json MemrookLiveStatus::toJSON() const {
    nlohmann::json object = {{"timestamp", date(timestamp)},
                             {"senderPID", senderPID},
                             {"physicalTotalBytes", physicalTotalBytes},
                             {"physicalUsedBytes", physicalUsedBytes},
                             {"compressedBytes", compressedBytes},
                             {"usedPercent", usedPercent},
                             {"swapTotalBytes", swapTotalBytes},
                             {"swapUsedBytes", swapUsedBytes},
                             {"swapFileCount", swapFileCount},
                             {"swapEncrypted", swapEncrypted},
                             {"pressureLevel", pressureLevel},
                             {"healthScore", healthScore},
                             {"activeDiskPoolCount", activeDiskPoolCount},
                             {"diskPoolVirtualBytes", diskPoolVirtualBytes},
                             {"diskPoolActualDiskBytes", diskPoolActualDiskBytes},
                             {"diskPoolNames", diskPoolNames},
                             {"mountedSparseDiskCount", mountedSparseDiskCount},
                             {"sparseDiskVirtualBytes", sparseDiskVirtualBytes},
                             {"sparseDiskActualBytes", sparseDiskActualBytes},
                             {"sparseDiskNames", sparseDiskNames},
                             {"mountedRAMDiskCount", mountedRAMDiskCount},
                             {"ramDiskTotalBytes", ramDiskTotalBytes},
                             {"ramDiskNames", ramDiskNames},
                             {"frozenAppCount", frozenAppCount},
                             {"frozenPIDs", frozenPIDs},
                             {"reclaimedFromFrozenBytes", reclaimedFromFrozenBytes}};
    // Written only while there is progress to report; without it the key is missing rather than
    // null.
    if (offloadProgress) object["offloadProgress"] = offloadProgress->toJSON();
    return object;
}

MemrookLiveStatus MemrookLiveStatus::fromJSON(const nlohmann::json& object) {
    // Stops a list or a bare value here, before any lookup by key.
    if (!object.is_object()) throw ZarnJSONError("A live status is a JSON object.");
    std::optional<MemrookOffloadLiveProgress> progress;
    // Runs before the other keys are read, so a malformed progress object is reported ahead of a
    // missing timestamp. Without a nested object the progress stays absent, and errors from its
    // reader pass through to the caller.
    if (const auto nested = optionalObject(object, "offloadProgress")) progress = MemrookOffloadLiveProgress::fromJSON(*nested);
    // Values are passed by position, so their order is part of the contract. Many neighbors are
    // whole numbers, and swapping two of them, such as the used and compressed bytes, would still
    // compile. The progress comes last and is moved, as it is not needed afterwards.
    return {requireDate(object, "timestamp"),
            requirePID(object, "senderPID"),
            requireWholeNumber(object, "physicalTotalBytes"),
            requireWholeNumber(object, "physicalUsedBytes"),
            requireWholeNumber(object, "compressedBytes"),
            requireNumber(object, "usedPercent"),
            requireWholeNumber(object, "swapTotalBytes"),
            requireWholeNumber(object, "swapUsedBytes"),
            requireWholeNumber(object, "swapFileCount"),
            requireBool(object, "swapEncrypted"),
            requireString(object, "pressureLevel"),
            requireWholeNumber(object, "healthScore"),
            requireWholeNumber(object, "activeDiskPoolCount"),
            requireWholeNumber(object, "diskPoolVirtualBytes"),
            requireWholeNumber(object, "diskPoolActualDiskBytes"),
            requireStringList(object, "diskPoolNames"),
            requireWholeNumber(object, "mountedSparseDiskCount"),
            requireWholeNumber(object, "sparseDiskVirtualBytes"),
            requireWholeNumber(object, "sparseDiskActualBytes"),
            requireStringList(object, "sparseDiskNames"),
            requireWholeNumber(object, "mountedRAMDiskCount"),
            requireWholeNumber(object, "ramDiskTotalBytes"),
            requireStringList(object, "ramDiskNames"),
            requireWholeNumber(object, "frozenAppCount"),
            requirePIDList(object, "frozenPIDs"),
            requireWholeNumber(object, "reclaimedFromFrozenBytes"),
            std::move(progress)};
}
