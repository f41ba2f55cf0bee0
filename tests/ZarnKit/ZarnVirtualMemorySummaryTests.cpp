/*
 * Checks the virtual memory summary from raw kernel text to the finished badge. A fixture folder
 * replaces the system paths, and the telemetry bus reads memory, swap and pressure figures and
 * looks for mounted sparse disks there. When a recent record from a live sibling process exists,
 * its figures are merged over the kernel's and the disk scan is skipped. The summary then derives
 * totals, percentages and short texts, which are tested on hand-filled values, including extreme
 * ones. The last test reads the real machine.
 */
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Time/ZarnISO8601.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/System/ZarnProcMemoryFiles.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvik::test::endedProcessIdentifier;
using sorvik::test::makeTemporaryDirectory;
using sorvik::test::writeFile;
using Capacity = ZarnVirtualMemorySources::VolumeCapacity;
using TimePoint = ZarnSuiteTelemetryBus::TimePoint;

namespace {

// A fixed time passed in as "now", so the age checks on records don't depend on the clock.
const TimePoint referenceTime = *ZarnISO8601::parse("2026-12-26T12:00:00Z");
// Disk and badge figures use decimal gigabytes, whereas the kB in meminfo means 1024 bytes. Mixing
// the two would shift the expected values.
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t kiB = 1024;

const char* const meminfo = "MemTotal:       16000000 kB\n"
                            "MemFree:         2000000 kB\n"
                            "MemAvailable:    6000000 kB\n"
                            "Buffers:          500000 kB\n"
                            "Cached:          3000000 kB\n"
                            "SwapTotal:       2000000 kB\n"
                            "SwapFree:        1500000 kB\n"
                            "Zswap:            250000 kB\n"
                            "HugePages_Total:       0\n";

// A fixture tree in place of /proc, /sys, the XDG folders and the volume folders.
class FakeSystem {
public:
    // The members below are initialised before this body runs, so root already names an existing
    // folder here. The swaps file starts with its header alone, meaning no swap areas.
    FakeSystem() {
        sources.procDirectory = root / "proc";
        sources.sysDirectory = root / "sys";
        sources.cachesDirectory = root / "cache";
        sources.applicationSupportDirectory = root / "data";
        sources.volumeDirectories = {root / "run-media", root / "media"};
        // Captures this, so the fixture must stay where it is while its sources are in use.
        // Capacities are looked up by the folder's last name, and a folder with no entry gives
        // nullopt, like a volume that can't be queried.
        sources.volumeCapacity = [this](const fs::path& mountPoint) -> std::optional<Capacity> {
            const auto found = capacities.find(mountPoint.filename().string());
            if (found == capacities.end()) return std::nullopt;
            return found->second;
        };
        writeFile(root / "proc" / "meminfo", meminfo);
        writeFile(root / "proc" / "swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n");
    }

    // A sparse bundle is a directory, not a file.
    void addBundle(const std::string& folder, const std::string& fileName) {
        fs::create_directories(root / folder / fileName);
    }
    // Creates the volume folder and registers its capacity together. The names are shared across
    // both volume folders, so one name can't have two capacities.
    void mount(const std::string& name, Capacity capacity, const std::string& volumes = "media") {
        fs::create_directories(root / volumes / name);
        capacities[name] = capacity;
    }

    fs::path root = makeTemporaryDirectory("system");
    ZarnVirtualMemorySources sources;
    std::map<std::string, Capacity> capacities;
};

// Fields are set by position, so this list depends on their declared order. Some figures are 0 and
// others are not, which lets one record show both when the kernel's figure is kept and when the
// record replaces it.
MemrookLiveStatus memrookRecord(TimePoint time, std::int32_t pid) {
    return {time,    pid,  0,     9 * GB, 0,   50, 4 * GB, 0,     3, false, "critical", 70, 1, 64 * GB, 10 * GB, {"Pool A"},
            0,       0,    0,     {},     1,   8 * GB, {"RAM"}, 2, {501, 502}, 3 * GB, std::nullopt};
}

} // namespace

TEST(ZarnVirtualMemorySummary, ReadsTheKernelsFiguresFromProc) {
    FakeSystem system;
    const auto figures = ZarnSuiteTelemetryBus::readKernelMemoryAndSwap(system.sources);
    // Used memory is total less available, 16000000 - 6000000 = 10000000 kB, and used swap is
    // 2000000 - 1500000 = 500000 kB. With no swap area listed, swap counts as encrypted.
    EXPECT_EQ(figures, (ZarnKernelMemoryFigures{16000000 * kiB, 10000000 * kiB, 250000 * kiB, 2000000 * kiB,
                                                500000 * kiB, true, "normal"}));

    // Used becomes 8000 - 1000 - 500 - 1500 = 5000 kB. Swap would come to 100 - 400 = -300 and is
    // held at 0.
    writeFile(system.root / "proc" / "meminfo", "MemTotal: 8000 kB\nMemFree: 1000 kB\nBuffers: 500 kB\nCached: 1500 kB\n"
                                                "SwapTotal: 100 kB\nSwapFree: 400 kB\n");
    const auto old = ZarnSuiteTelemetryBus::readKernelMemoryAndSwap(system.sources);
    EXPECT_EQ(old.physicalUsed, 5000 * kiB) << "without MemAvailable: total less free, buffers and cache";
    EXPECT_EQ(old.swapUsed, 0) << "more free than total is no use, not a negative one";
    EXPECT_EQ(old.compressed, 0);

    // The kernel writes a space in a path as \040. One listed area that isn't known to be
    // encrypted is enough to turn the flag off.
    writeFile(system.root / "proc" / "swaps",
              "Filename\tType\tSize\tUsed\tPriority\n/nonexistent/swap\\040file file 1000 0 -2\n");
    EXPECT_FALSE(ZarnSuiteTelemetryBus::readKernelMemoryAndSwap(system.sources).swapEncrypted);

    // With both files gone the result must equal a default-constructed value, so those defaults
    // are part of the contract.
    fs::remove(system.root / "proc" / "meminfo");
    fs::remove(system.root / "proc" / "swaps");
    EXPECT_EQ(ZarnSuiteTelemetryBus::readKernelMemoryAndSwap(system.sources), ZarnKernelMemoryFigures{})
        << "no figures: nothing used, no swap, encrypted, normal pressure";
}

TEST(ZarnVirtualMemorySummary, NamesThePressureLevelFromTheStallShares) {
    // The ten-second averages decide the level: 9.99 stays normal even with 80 over sixty seconds.
    // A high "full" share is critical by itself, as 10 is here with "some" at just 20. Text that
    // can't be parsed, including nan, counts as no pressure.
    const std::pair<const char*, const char*> cases[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", "normal"},
        {"some avg10=9.99 avg60=80.00 avg300=0.00 total=5\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", "normal"},
        {"some avg10=12.50 avg60=1.00 avg300=0.00 total=5\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=3\n", "warning"},
        {"some avg10=55.00 avg60=1.00 avg300=0.00 total=5\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=3\n", "critical"},
        {"some avg10=20.00 avg60=1.00 avg300=0.00 total=5\nfull avg10=10.00 avg60=0.00 avg300=0.00 total=3\n", "critical"},
        {"garbage\nsome avg10=nan\n", "normal"},
        {"", "normal"},
    };
    FakeSystem system;
    for (const auto& [text, level] : cases) {
        writeFile(system.root / "proc" / "pressure" / "memory", text);
        EXPECT_EQ(ZarnSuiteTelemetryBus::readKernelMemoryAndSwap(system.sources).pressureLevel, level) << text;
    }
    // The header line is skipped and the escaped space is decoded in the returned path.
    EXPECT_EQ(ZarnProcMemoryFiles::parseSwaps("Filename Type\n/dev/dm-1 partition 100 0 -2\n/swap\\040file file 1 0 -3\n"),
              (std::vector<ZarnProcMemoryFiles::SwapArea>{{"/dev/dm-1", "partition"}, {"/swap file", "file"}}));
    // The first number has too many digits for an int64. The second fits, but it is 2^53 + 1, and
    // multiplying by 1024 goes past 2^63 - 1. Both must end at the maximum.
    const auto huge = ZarnProcMemoryFiles::parseMeminfo("MemTotal: 99999999999999999999999 kB\nSwapTotal: 9007199254740993 kB\n");
    EXPECT_EQ(huge.at("MemTotal"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(huge.at("SwapTotal"), std::numeric_limits<std::int64_t>::max());
}

TEST(ZarnVirtualMemorySummary, FindsMountedSparseDisksOfThePoolFolders) {
    FakeSystem system;
    // Of these, Work and Odd count. Offline has no volume, Empty has no capacity, Hidden starts
    // with a dot and Other has the wrong extension. The upper-case extension on Work must still
    // match.
    system.addBundle("cache/Memrook/Pools", "Work.SPARSEBUNDLE");
    system.addBundle("cache/Memrook/Pools", "Offline.sparsebundle");
    system.addBundle("cache/Memrook/Pools", "Empty.sparsebundle");
    system.addBundle("cache/Memrook/Pools", "Odd.sparsebundle");
    system.addBundle("cache/Memrook/Pools", ".Hidden.sparsebundle");
    system.addBundle("cache/Memrook/Pools", "Other.dmg");
    // Has the same name as the bundle in the default folder and so points at the same volume,
    // which must not be added twice.
    system.addBundle("custom", "Work.sparsebundle");
    system.addBundle("custom", "Extra.sparsebundle");
    system.mount("Work", {100 * GB, 60 * GB});
    system.mount("Empty", {0, 0});
    system.mount("Odd", {10 * GB, 12 * GB}, "run-media");
    system.mount("Extra", {5 * GB, 1 * GB});
    system.mount("Hidden", {5 * GB, 1 * GB});
    system.mount("Other", {5 * GB, 1 * GB});
    // A mounted folder whose capacity can't be read.
    fs::create_directories(system.root / "media" / "Unreadable");

    const auto onlyDefault = ZarnSuiteTelemetryBus::detectMountedMemrookSparseDisks(system.sources);
    EXPECT_EQ(onlyDefault.count, 2);
    // 100 for Work plus 10 for Odd. Work uses 100 - 60 = 40, and Odd would give 10 - 12 = -2,
    // which is taken as 0.
    EXPECT_EQ(onlyDefault.totalCapacityBytes, 110 * GB);
    EXPECT_EQ(onlyDefault.usedBytes, 40 * GB) << "a volume reporting more available than total adds nothing used";

    // Just the first configuration adds a folder: an absolute path whose trailing newline is
    // trimmed. A blank, relative or non-string value, an array at the top level and invalid JSON
    // are each ignored, leaving the default folder's 2.
    const std::pair<std::string, std::int64_t> configurations[] = {
        {"{\"customPoolDirectory\":\"" + (system.root / "custom").string() + "\\n\"}", 3},
        {"{\"customPoolDirectory\":\"  \"}", 2},
        {"{\"customPoolDirectory\":\"custom\"}", 2},
        {"{\"customPoolDirectory\":7}", 2},
        {"[\"" + (system.root / "custom").string() + "\"]", 2},
        {"not json", 2},
    };
    for (const auto& [configuration, count] : configurations) {
        // Overwrites the previous configuration, and the scan must read it afresh each time.
        writeFile(system.root / "data" / "Memrook" / "config.json", configuration);
        const auto scan = ZarnSuiteTelemetryBus::detectMountedMemrookSparseDisks(system.sources);
        EXPECT_EQ(scan.count, count) << configuration;
        if (count == 3) {
            // Extra adds 5 to the total and 5 - 1 = 4 to the used space.
            EXPECT_EQ(scan.totalCapacityBytes, 115 * GB);
            EXPECT_EQ(scan.usedBytes, 44 * GB);
            std::vector<std::string> sortedNames = scan.names;
            // Sorted first so that the test doesn't depend on the order in which folders are
            // listed.
            std::sort(sortedNames.begin(), sortedNames.end());
            EXPECT_EQ(sortedNames, (std::vector<std::string>{"Extra", "Odd", "Work"})) << "Work counts once";
        }
    }
}

TEST(ZarnVirtualMemorySummary, UsesKernelFiguresAndTheScanWithoutTheMemorySibling) {
    FakeSystem system;
    system.addBundle("cache/Memrook/Pools", "Work.sparsebundle");
    system.mount("Work", {100 * GB, 60 * GB});
    const ZarnSuiteTelemetryBus bus(system.root / "telemetry");
    const auto summary = bus.readVirtualMemorySummary(referenceTime, system.sources);
    // Begins with the defaults, so comparing whole summaries also proves that the fields not set
    // here were left alone.
    ZarnVirtualMemorySummary expected;
    expected.physicalTotalBytes = 16000000 * kiB;
    expected.physicalUsedBytes = 10000000 * kiB;
    expected.compressedBytes = 250000 * kiB;
    expected.swapTotalBytes = 2000000 * kiB;
    expected.swapUsedBytes = 500000 * kiB;
    expected.swapEncrypted = true;
    expected.pressureLevel = "normal";
    expected.mountedSparseDiskCount = 1;
    expected.sparseDiskVirtualBytes = 100 * GB;
    expected.sparseDiskActualBytes = 40 * GB;
    expected.sparseDiskNames = {"Work"};
    EXPECT_EQ(summary, expected);
}

TEST(ZarnVirtualMemorySummary, PrefersAFreshRecordOfTheMemorySibling) {
    FakeSystem system;
    system.addBundle("cache/Memrook/Pools", "Work.sparsebundle");
    system.mount("Work", {100 * GB, 60 * GB});
    const ZarnSuiteTelemetryBus bus(system.root / "telemetry");
    // The test's own process id is certain to be running, which a record needs in order to be
    // used.
    const auto own = static_cast<std::int32_t>(::getpid());
    bus.publishMemrookStatus(memrookRecord(referenceTime, own), false);

    const auto summary = bus.readVirtualMemorySummary(referenceTime, system.sources);
    EXPECT_TRUE(summary.isMemrookRunning);
    EXPECT_EQ(summary.physicalTotalBytes, 16000000 * kiB) << "the record's 0 keeps the kernel's";
    // The record wins even though the kernel's figure is larger, about 10.24 GB. Its 0 for
    // compressed memory, below, keeps the kernel's value.
    EXPECT_EQ(summary.physicalUsedBytes, 9 * GB);
    EXPECT_EQ(summary.compressedBytes, 250000 * kiB);
    // The kernel reports 2000000 * 1024 bytes, about 2.05 GB, so the record's 4 GB is taken.
    EXPECT_EQ(summary.swapTotalBytes, 4 * GB) << "the larger of the two";
    EXPECT_EQ(summary.swapUsedBytes, 500000 * kiB);
    EXPECT_EQ(summary.swapFileCount, 3);
    EXPECT_FALSE(summary.swapEncrypted);
    EXPECT_EQ(summary.pressureLevel, "critical");
    EXPECT_EQ(summary.diskPoolNames, std::vector<std::string>{"Pool A"});
    // Work is mounted, so a scan would have returned 1 here.
    EXPECT_EQ(summary.mountedSparseDiskCount, 0) << "the scan does not run";
    EXPECT_EQ(summary.ramDiskTotalBytes, 8 * GB);
    EXPECT_EQ(summary.frozenPIDs, (std::vector<std::int32_t>{501, 502}));

    // Age is measured in both directions: a record may be up to 18 s old, and one 10 s ahead of
    // now is accepted while 19 s ahead is not. A fresh record is still refused if its process has
    // ended or its id is 0.
    const std::tuple<TimePoint, std::int32_t, bool> ages[] = {
        {referenceTime - 18s, own, true},   {referenceTime + 10s, own, true},
        {referenceTime - 18500ms, own, false}, {referenceTime + 19s, own, false},
        {referenceTime, endedProcessIdentifier(), false}, {referenceTime, 0, false},
    };
    for (const auto& [time, pid, used] : ages) {
        // Replaces the record from the previous pass; otherwise an accepted one would hide a later
        // refusal.
        bus.publishMemrookStatus(memrookRecord(time, pid), false);
        EXPECT_EQ(bus.readVirtualMemorySummary(referenceTime, system.sources).isMemrookRunning, used)
            << ZarnISO8601::format(time) << " " << pid;
    }
}

TEST(ZarnVirtualMemorySummary, DerivesTotalsSharesAndTexts) {
    // Every total is 0 here, so the percentages must avoid dividing by zero and give 0.
    ZarnVirtualMemorySummary empty;
    EXPECT_EQ(empty.compactBadgeText(), "");
    EXPECT_EQ(empty.compactVirtualUsedToken(), "0G");
    EXPECT_EQ(empty.virtualSpaceUsageText(), "0 B");
    EXPECT_EQ(empty.physicalUsedPercent(), 0);
    EXPECT_EQ(empty.swapUsedPercent(), 0);
    EXPECT_EQ(empty.virtualUsedPercent(), 0);
    EXPECT_FALSE(empty.isSwapActive());
    EXPECT_FALSE(empty.isAnyVirtualMemoryActive());

    ZarnVirtualMemorySummary swapOnly;
    swapOnly.swapTotalBytes = 2 * GB;
    EXPECT_EQ(swapOnly.compactBadgeText(), "Swap 0 B / 2.00 GB");
    EXPECT_TRUE(swapOnly.isSwapActive());
    // Configured swap counts as active swap, but virtual memory is active once something is held
    // in it.
    EXPECT_FALSE(swapOnly.isAnyVirtualMemoryActive()) << "allocated swap holding nothing";

    ZarnVirtualMemorySummary pooled;
    pooled.activeDiskPoolCount = 1;
    pooled.diskPoolVirtualBytes = 64 * GB;
    pooled.swapTotalBytes = 4 * GB;
    // Idle swap is left out once a pool is shown, although it appears when it is the sole entry,
    // as above. It returns below when bytes are in use.
    EXPECT_EQ(pooled.compactBadgeText(), "Pool 64.00 GB");
    pooled.swapUsedBytes = 2'500'000'000;
    EXPECT_EQ(pooled.compactBadgeText(), "Pool 64.00 GB + Swap 2.50 GB");
    pooled.mountedSparseDiskCount = 1;
    pooled.sparseDiskVirtualBytes = 500'000'000;
    pooled.mountedRAMDiskCount = 1;
    pooled.ramDiskTotalBytes = 8 * GB;
    EXPECT_EQ(pooled.compactBadgeText(), "Pool 64.00 GB + vDisk 500.0 MB + RAMDisk 8.00 GB + Swap 2.50 GB");
    // Pool, sparse disk and RAM disk add up to 64 + 0.5 + 8 = 72.5 GB, and swap brings the
    // allocation to 76.5. Used is 2.5 of swap plus the RAM disk's whole 8, since a RAM disk counts
    // as fully used.
    EXPECT_EQ(pooled.totalMemrookVirtualCapacityBytes(), 72'500'000'000);
    EXPECT_EQ(pooled.totalVirtualAllocatedBytes(), 76'500'000'000);
    EXPECT_EQ(pooled.totalVirtualUsedBytes(), 10'500'000'000);

    // The token shows used bytes, or the allocated bytes when nothing is used. Whole gigabytes
    // drop the decimal, and amounts under one gigabyte are given in M.
    const std::tuple<std::int64_t, std::int64_t, const char*> tokens[] = {
        {0, 12 * GB, "12G"}, {0, 2'500'000'000, "2.5G"}, {250'000'000, 0, "250M"},
        {1'500'000'000, 0, "1.5G"}, {150 * GB, 0, "150G"},
    };
    for (const auto& [used, allocated, token] : tokens) {
        ZarnVirtualMemorySummary summary;
        summary.swapUsedBytes = used;
        summary.swapTotalBytes = allocated;
        EXPECT_EQ(summary.compactVirtualUsedToken(), token) << used << " / " << allocated;
    }

    ZarnVirtualMemorySummary half;
    half.swapUsedBytes = 1'500'000'000;
    half.swapTotalBytes = 4 * GB;
    EXPECT_EQ(half.virtualSpaceUsageText(), "1.50 GB / 4.00 GB");
    // 1.5 / 4 = 0.375.
    EXPECT_DOUBLE_EQ(half.swapUsedPercent(), 37.5);

    ZarnVirtualMemorySummary ramDisk;
    ramDisk.mountedRAMDiskCount = 1;
    ramDisk.ramDiskTotalBytes = 8 * GB;
    EXPECT_EQ(ramDisk.virtualUsedPercent(), 100);
    ramDisk.physicalTotalBytes = 16 * GB;
    // 20 of 16 GB would be 125 percent and is capped at 100. The byte totals are not capped: 20 +
    // 8 = 28 used against 16 + 8 = 24 available.
    ramDisk.physicalUsedBytes = 20 * GB;
    EXPECT_EQ(ramDisk.physicalUsedPercent(), 100);
    EXPECT_EQ(ramDisk.totalEffectiveMemoryCapacityBytes(), 24 * GB);
    EXPECT_EQ(ramDisk.totalEffectiveUsedBytes(), 28 * GB);
}

TEST(ZarnVirtualMemorySummary, AbsurdFiguresSaturateInsteadOfOverflowing) {
    // Each sum of two such values would overflow a signed int64, so every addition in the totals
    // has to stop at the limit.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    ZarnVirtualMemorySummary absurd;
    absurd.physicalTotalBytes = absurd.physicalUsedBytes = most;
    absurd.swapTotalBytes = absurd.swapUsedBytes = most;
    absurd.diskPoolVirtualBytes = absurd.sparseDiskVirtualBytes = absurd.ramDiskTotalBytes = most;
    absurd.diskPoolActualDiskBytes = absurd.sparseDiskActualBytes = most;
    absurd.activeDiskPoolCount = 1;
    EXPECT_EQ(absurd.totalMemrookVirtualCapacityBytes(), most);
    EXPECT_EQ(absurd.totalVirtualAllocatedBytes(), most);
    EXPECT_EQ(absurd.totalVirtualUsedBytes(), most);
    EXPECT_EQ(absurd.totalEffectiveMemoryCapacityBytes(), most);
    EXPECT_EQ(absurd.totalEffectiveUsedBytes(), most);
    EXPECT_EQ(absurd.virtualUsedPercent(), 100);
    EXPECT_FALSE(absurd.compactBadgeText().empty());
    // 9223372036854775807 / 10^9 rounds up to 9223372037.
    EXPECT_EQ(absurd.compactVirtualUsedToken(), "9223372037G");

    // Saturation works downwards too: adding two minimum values stays at the minimum. Percentages
    // are held at 0 instead of turning negative.
    ZarnVirtualMemorySummary negative;
    negative.swapUsedBytes = std::numeric_limits<std::int64_t>::min();
    negative.ramDiskTotalBytes = std::numeric_limits<std::int64_t>::min();
    negative.swapTotalBytes = 10;
    EXPECT_EQ(negative.totalVirtualUsedBytes(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(negative.swapUsedPercent(), 0);
    EXPECT_EQ(negative.virtualUsedPercent(), 0);
}

TEST(ZarnVirtualMemorySummary, ReadsTheRunningSystem) {
    // Uses the machine's own system files, so it needs a mounted /proc. The values vary from run
    // to run, and the checks therefore cover ranges and order alone.
    const auto summary = ZarnSuiteTelemetryBus(makeTemporaryDirectory("suite")).readVirtualMemorySummary(std::chrono::system_clock::now());
    EXPECT_GT(summary.physicalTotalBytes, 0);
    EXPECT_GT(summary.physicalUsedBytes, 0);
    EXPECT_LE(summary.physicalUsedBytes, summary.physicalTotalBytes);
    EXPECT_LE(summary.swapUsedBytes, summary.swapTotalBytes);
    EXPECT_TRUE(summary.pressureLevel == "normal" || summary.pressureLevel == "warning" || summary.pressureLevel == "critical");
    // The telemetry folder was just created and holds no record.
    EXPECT_FALSE(summary.isMemrookRunning);
}
