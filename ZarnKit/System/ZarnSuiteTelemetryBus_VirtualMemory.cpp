// The virtual-memory summary: the kernel's own figures, merged with the memory sibling's live
// record while it is fresh.
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

#include <algorithm>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcMemoryFiles.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteSharedFiles.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

namespace fs = std::filesystem;
using ZarnSuiteValueLimits::subtract;

namespace {

// Kernel files are small; /proc reports a size of 0 for them, which the reader's cap allows.
constexpr std::size_t kernelFileLimit = 1 << 20;

// Files under /proc and /sys usually belong to root, which the reader's default owner check would
// refuse.
std::optional<std::string> readKernelFile(const fs::path& path) {
    return ZarnSuiteSharedFiles::read(path, kernelFileLimit, ZarnSuiteSharedFiles::Owner::anyone);
}

// dm-crypt devices carry a "CRYPT-" mapping identifier; zram swap never reaches a disk.
bool isEncryptedSwap(const ZarnProcMemoryFiles::SwapArea& area, const fs::path& sysDirectory) {
    struct stat status{};
    // An area whose path cannot be examined counts as not encrypted.
    if (::stat(area.fileName.c_str(), &status) != 0) return false;
    // A swap partition is itself a block device, so its own number counts. For a swap file it is
    // the number of the device holding its file system, so a file on an encrypted volume counts as
    // encrypted.
    const dev_t device = S_ISBLK(status.st_mode) ? status.st_rdev : status.st_dev;
    // Device 253 with minor 1 gives "dev/block/253:1" under the sys folder.
    const fs::path block = sysDirectory / "dev" / "block" / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    if (const auto uuid = readKernelFile(block / "dm" / "uuid"); uuid && uuid->starts_with("CRYPT-")) return true;
    std::error_code error;
    // The numbered entry is a symbolic link, and only its resolved folder bears the device name,
    // such as "zram0". On an error canonical answers an empty path, which does not match.
    return fs::canonical(block, error).filename().string().starts_with("zram");
}

// Lists where sparse disks may lie: the default pool folder first, then the custom one from the
// configuration. Any step that fails, from a missing file to a value of the wrong type, leaves
// just the default.
std::vector<fs::path> poolFolders(const ZarnVirtualMemorySources& sources) {
    std::vector<fs::path> folders{sources.cachesDirectory / "Memrook" / "Pools"};
    // Joining onto an empty path would give a relative one, looked up in the current folder.
    if (sources.applicationSupportDirectory.empty()) return folders;
    const auto bytes = ZarnSuiteSharedFiles::read(sources.applicationSupportDirectory / "Memrook" / "config.json");
    if (!bytes) return folders;
    const auto object = ZarnSuiteJSONCoding::decodeObject(*bytes);
    if (!object) return folders;
    const auto found = object->find("customPoolDirectory");
    // get_ref throws for a value that is not text, so the type is settled first.
    if (found == object->end() || !found->is_string()) return folders;
    const std::string folder = ZarnUnicodeText::trimmed(found->get_ref<const std::string&>());
    // A relative folder would depend on whatever folder the reader runs in.
    if (!folder.empty() && fs::path(folder).is_absolute()) folders.emplace_back(folder);
    return folders;
}

} // namespace

// Reads three kernel files independently, so one that is missing leaves only its own figures at
// their defaults.
ZarnKernelMemoryFigures ZarnSuiteTelemetryBus::readKernelMemoryAndSwap(const ZarnVirtualMemorySources& sources) {
    ZarnKernelMemoryFigures figures;
    if (const auto text = readKernelFile(sources.procDirectory / "meminfo")) {
        const auto values = ZarnProcMemoryFiles::parseMeminfo(*text);
        // Answers nothing for an absent name instead of 0, so the code below can tell a missing
        // MemAvailable from one that reports no memory left.
        const auto value = [&values](std::string_view name) -> std::optional<std::int64_t> {
            const auto found = values.find(name);
            if (found == values.end()) return std::nullopt;
            return found->second;
        };
        figures.physicalTotal = value("MemTotal").value_or(0);
        std::int64_t available = 0;
        if (const auto reported = value("MemAvailable")) {
            available = *reported;
        } else {
            // Kernels before 3.14 have no estimate; free, buffers and page cache come close.
            available = ZarnSuiteValueLimits::add(
                ZarnSuiteValueLimits::add(value("MemFree").value_or(0), value("Buffers").value_or(0)),
                value("Cached").value_or(0));
        }
        // With 16 GB in total and 10 GB available, 6 GB are used. Should the available figure
        // exceed the total, the difference is negative and becomes 0.
        figures.physicalUsed = std::clamp<std::int64_t>(subtract(figures.physicalTotal, available), 0, figures.physicalTotal);
        figures.compressed = std::max<std::int64_t>(0, value("Zswap").value_or(0));
        // The floor at zero also keeps the upper bound of the next clamp from falling below its
        // lower one, which std::clamp does not allow.
        figures.swapTotal = std::max<std::int64_t>(0, value("SwapTotal").value_or(0));
        // A missing SwapFree reads as 0, so all swap then counts as used.
        figures.swapUsed = std::clamp<std::int64_t>(subtract(figures.swapTotal, value("SwapFree").value_or(0)), 0,
                                                    figures.swapTotal);
    }
    if (const auto text = readKernelFile(sources.procDirectory / "swaps")) {
        const auto areas = ZarnProcMemoryFiles::parseSwaps(*text);
        // One plain area among several is enough for false. With no area listed, all_of answers
        // true.
        figures.swapEncrypted = std::all_of(areas.begin(), areas.end(), [&sources](const auto& area) {
            return isEncryptedSwap(area, sources.sysDirectory);
        });
    }
    if (const auto text = readKernelFile(sources.procDirectory / "pressure" / "memory"))
        if (const auto pressure = ZarnProcMemoryFiles::parseMemoryPressure(*text))
            figures.pressureLevel = ZarnProcMemoryFiles::pressureLevel(*pressure);
    return figures;
}

// Finds sparse bundles in the pool folders and counts those with an entry of the same name in a
// volume folder and a known capacity. The count, the sums and the names grow together, so names
// holds one entry per counted disk.
ZarnMemrookSparseDiskScan ZarnSuiteTelemetryBus::detectMountedMemrookSparseDisks(const ZarnVirtualMemorySources& sources) {
    ZarnMemrookSparseDiskScan scan;
    std::set<std::string> seen;
    for (const fs::path& folder : poolFolders(sources)) {
        std::error_code error;
        // A pool folder that is missing or cannot be read ends only this inner loop; the next
        // folder is still searched.
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            const fs::path path = entry->path();
            const std::string fileName = path.filename().string();
            if (fileName.empty() || fileName.front() == '.') continue;
            // "Work.SPARSEBUNDLE" passes too, and its stem "Work" is the name looked for among the
            // volumes.
            if (ZarnUnicodeText::lowercased(path.extension().string()) != ".sparsebundle") continue;
            const std::string name = path.stem().string();
            // The name is marked as seen before the mount check. A bundle of the same name in a
            // second pool folder would lead to the same mount point, and its bytes would be added
            // twice.
            if (name.empty() || !seen.insert(name).second) continue;
            std::optional<fs::path> mountPoint;
            // The volume folders are tried in their given order and the first that holds the name
            // wins.
            for (const fs::path& volumes : sources.volumeDirectories) {
                std::error_code missing;
                if (fs::exists(volumes / name, missing)) {
                    mountPoint = volumes / name;
                    break;
                }
            }
            // The capacity lookup comes with the sources and may be unset; then no disk is
            // counted.
            if (!mountPoint || !sources.volumeCapacity) continue;
            const auto capacity = sources.volumeCapacity(*mountPoint);
            // Skipped before anything is added, so a volume without a usable size leaves no trace
            // in the count or names.
            if (!capacity || capacity->totalBytes <= 0) continue;
            ++scan.count;
            scan.totalCapacityBytes = ZarnSuiteValueLimits::add(scan.totalCapacityBytes, capacity->totalBytes);
            // A volume of 100 GB with 30 GB available adds 70 GB; one that reports more available
            // than total adds 0.
            scan.usedBytes = ZarnSuiteValueLimits::add(
                scan.usedBytes, std::max<std::int64_t>(0, subtract(capacity->totalBytes, capacity->availableBytes)));
            scan.names.push_back(name);
        }
    }
    return scan;
}

ZarnVirtualMemorySummary ZarnSuiteTelemetryBus::readVirtualMemorySummary(TimePoint now) const {
    return readVirtualMemorySummary(now, ZarnVirtualMemorySources::system());
}

ZarnVirtualMemorySummary ZarnSuiteTelemetryBus::readVirtualMemorySummary(TimePoint now,
                                                                         const ZarnVirtualMemorySources& sources) const {
    // Read in either case: the figures fill gaps in the sibling's record and are the basis when
    // there is none.
    const ZarnKernelMemoryFigures kernel = readKernelMemoryAndSwap(sources);
    ZarnVirtualMemorySummary summary;
    // A record that is absent, malformed or stale gives nothing and leads to the kernel branch
    // below.
    if (const auto record = readMemrookStatus(now, memrookSummaryMaxAgeSeconds)) {
        // Zero or less in the record counts as not reported: a record total of 0 beside a kernel
        // total of 16 GB gives 16 GB. The next two figures follow the same rule.
        summary.physicalTotalBytes = record->physicalTotalBytes > 0 ? record->physicalTotalBytes : kernel.physicalTotal;
        summary.physicalUsedBytes = record->physicalUsedBytes > 0 ? record->physicalUsedBytes : kernel.physicalUsed;
        summary.compressedBytes = record->compressedBytes > 0 ? record->compressedBytes : kernel.compressed;
        // For swap the larger figure wins: 2 GB in the record and 8 GB from the kernel give 8 GB.
        summary.swapTotalBytes = std::max(record->swapTotalBytes, kernel.swapTotal);
        summary.swapUsedBytes = std::max(record->swapUsedBytes, kernel.swapUsed);
        summary.swapFileCount = record->swapFileCount;
        // Encryption and pressure come from the record even where the kernel's figures differ, as
        // nothing here marks them as unreported.
        summary.swapEncrypted = record->swapEncrypted;
        summary.pressureLevel = record->pressureLevel;
        summary.isMemrookRunning = true;
        summary.activeDiskPoolCount = record->activeDiskPoolCount;
        summary.diskPoolVirtualBytes = record->diskPoolVirtualBytes;
        summary.diskPoolActualDiskBytes = record->diskPoolActualDiskBytes;
        summary.diskPoolNames = record->diskPoolNames;
        summary.mountedSparseDiskCount = record->mountedSparseDiskCount;
        summary.sparseDiskVirtualBytes = record->sparseDiskVirtualBytes;
        summary.sparseDiskActualBytes = record->sparseDiskActualBytes;
        summary.sparseDiskNames = record->sparseDiskNames;
        summary.mountedRAMDiskCount = record->mountedRAMDiskCount;
        summary.ramDiskTotalBytes = record->ramDiskTotalBytes;
        summary.ramDiskNames = record->ramDiskNames;
        summary.frozenAppCount = record->frozenAppCount;
        summary.frozenPIDs = record->frozenPIDs;
        summary.reclaimedFromFrozenBytes = record->reclaimedFromFrozenBytes;
        // The sparse disks came with the record, so this path skips the folder scan.
        return summary;
    }
    // Without a record, the fields not set below, such as disk pools, RAM disks, frozen
    // applications and the running flag, keep the summary's defaults.
    summary.physicalTotalBytes = kernel.physicalTotal;
    summary.physicalUsedBytes = kernel.physicalUsed;
    summary.compressedBytes = kernel.compressed;
    summary.swapTotalBytes = kernel.swapTotal;
    summary.swapUsedBytes = kernel.swapUsed;
    summary.swapEncrypted = kernel.swapEncrypted;
    summary.pressureLevel = kernel.pressureLevel;
    const ZarnMemrookSparseDiskScan scan = detectMountedMemrookSparseDisks(sources);
    summary.mountedSparseDiskCount = scan.count;
    // The virtual size is the capacity of the mounted volumes, and the actual size is the space
    // used inside them.
    summary.sparseDiskVirtualBytes = scan.totalCapacityBytes;
    summary.sparseDiskActualBytes = scan.usedBytes;
    summary.sparseDiskNames = scan.names;
    return summary;
}
