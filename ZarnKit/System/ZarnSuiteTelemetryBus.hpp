#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"
#include "ZarnKit/System/DutalineLiveStatus.hpp"
#include "ZarnKit/System/HaltwickLiveStatus.hpp"
#include "ZarnKit/System/KelvaneLiveStatus.hpp"
#include "ZarnKit/System/MemrookLiveStatus.hpp"
#include "ZarnKit/System/QuorrinLiveStatus.hpp"
#include "ZarnKit/System/SkelmarLiveStatus.hpp"
#include "ZarnKit/System/VantrelLiveStatus.hpp"
#include "ZarnKit/System/ZarnKernelMemoryFigures.hpp"
#include "ZarnKit/System/ZarnLiveActivityTile.hpp"
#include "ZarnKit/System/ZarnMemrookSparseDiskScan.hpp"
#include "ZarnKit/System/ZarnVirtualMemorySources.hpp"
#include "ZarnKit/System/ZarnVirtualMemorySummary.hpp"
#include "ZarnKit/System/ZarnRect.hpp"
#include "ZarnKit/System/ZarnSuiteApp.hpp"

// The suite's shared telemetry folder: one live tile per application in "LiveTiles"
// and the siblings' status files beside it. Readers take a file only while it is
// recent and its writer is alive. File operations are synchronous, take no lock, may
// run on any thread and never report a failure (publishing is best effort, readers
// answer nothing). Observers run their handlers on ZarnMainExecutor::shared(), each
// call in a task of its own; stop one with removeObserver().
class ZarnSuiteTelemetryBus {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using ObserverToken = ZarnDistributedNotificationCenter::Token;

    static constexpr std::string_view telemetryUpdatedNotification = "com.tindralux.suite.telemetryUpdated";
    // Its object is "mini", "studio" or "none".
    static constexpr std::string_view skelmarDockHoverNotification = "com.tindralux.suite.skelmarDockHover";

    // With no folder, the suite folder ("Tindralux/SuiteTelemetry" in the data folder);
    // else that folder itself. Creates nothing.
    explicit ZarnSuiteTelemetryBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt);

    // The bus on the default folder, made on first use.
    static ZarnSuiteTelemetryBus& shared();

    const std::filesystem::path& baseDirectory() const noexcept { return baseDirectory_; }
    std::filesystem::path liveTilesDirectory() const { return baseDirectory_ / "LiveTiles"; }
    // "<lower-cased product name>.json" in LiveTiles.
    std::filesystem::path liveTileFile(ZarnSuiteApp app) const;

    void publishLiveTile(const ZarnLiveActivityTile& tile, bool notifyPeers) const;
    void clearLiveTile(ZarnSuiteApp app) const;
    // Every fresh tile of a living sender: higher priority first, then the newer; ties keep
    // the folder's order.
    std::vector<ZarnLiveActivityTile> readLiveTiles(TimePoint now, double maxAgeSeconds) const;

    // The siblings' live status files, "<lower-cased product>-live.json" in the folder itself.
    // Readers answer a record only when it decodes and is fresh by its isFresh(). Publishing
    // Kelvane's and Haltwick's status never notifies.
    std::optional<std::filesystem::path> statusFile(ZarnSuiteApp app) const;
    void publishMemrookStatus(const MemrookLiveStatus& status, bool notifyPeers) const;
    void publishKelvaneStatus(const KelvaneLiveStatus& status) const;
    void publishHaltwickStatus(const HaltwickLiveStatus& status) const;
    void publishVantrelStatus(const VantrelLiveStatus& status, bool notifyPeers) const;
    void publishQuorrinStatus(const QuorrinLiveStatus& status, bool notifyPeers) const;
    void publishSkelmarStatus(const SkelmarLiveStatus& status, bool notifyPeers) const;
    void publishDutalineStatus(const DutalineLiveStatus& status, bool notifyPeers) const;
    std::optional<MemrookLiveStatus> readMemrookStatus(TimePoint now, double maxAgeSeconds) const;
    std::optional<KelvaneLiveStatus> readKelvaneStatus(TimePoint now, double maxAgeSeconds) const;
    std::optional<HaltwickLiveStatus> readHaltwickStatus(TimePoint now, double maxAgeSeconds) const;
    std::optional<VantrelLiveStatus> readVantrelStatus(TimePoint now, double maxAgeSeconds) const;
    std::optional<QuorrinLiveStatus> readQuorrinStatus(TimePoint now, double maxAgeSeconds) const;
    std::optional<SkelmarLiveStatus> readSkelmarStatus(TimePoint now, double maxAgeSeconds) const;
    std::optional<DutalineLiveStatus> readDutalineStatus(TimePoint now, double maxAgeSeconds) const;
    // Removes the status file of one of the seven; does nothing for any other application.
    void clearStatus(ZarnSuiteApp app) const;

    // The memory sibling's record counts while it is at most this old (either way).
    static constexpr double memrookSummaryMaxAgeSeconds = 18;
    // Kernel figures always; the memory sibling's fresh record where it has one, else a scan
    // for its mounted sparse disks. Never fails; blocks for a few file reads.
    ZarnVirtualMemorySummary readVirtualMemorySummary(TimePoint now) const;
    ZarnVirtualMemorySummary readVirtualMemorySummary(TimePoint now, const ZarnVirtualMemorySources& sources) const;
    // Totals from /proc/meminfo, pressure from /proc/pressure/memory, swap encryption from
    // /proc/swaps and /sys; a file that cannot be read gives the figures' absent values.
    static ZarnKernelMemoryFigures readKernelMemoryAndSwap(const ZarnVirtualMemorySources& sources);
    static ZarnMemrookSparseDiskScan detectMountedMemrookSparseDisks(const ZarnVirtualMemorySources& sources);

    ObserverToken observeTelemetryUpdates(std::function<void()> handler) const;
    // No target posts "none".
    void postSkelmarDockHoverTarget(const std::optional<std::string>& target) const;
    // "mini" and "studio" arrive as they are; anything else arrives as nothing.
    ObserverToken observeSkelmarDockHover(std::function<void(std::optional<std::string>)> handler) const;
    static void removeObserver(ObserverToken token);

    // Signal 0 reaches it, or is refused because it belongs to another user.
    static bool isPIDAlive(std::int32_t pid);
    // The freshness rule of every shared record: within the age either way, a positive
    // sender and a living one.
    static bool isFresh(TimePoint timestamp, std::int32_t senderPID, TimePoint now, double maxAgeSeconds);

    // "mini" or "studio" for the first target (mini first) that holds the dragged frame's
    // midpoint or at least 22 % of its area; frames 1 point wide or high never count.
    static std::optional<std::string> detectDockDropTarget(const ZarnRect& draggedFrame,
                                                           const std::optional<ZarnRect>& miniTarget,
                                                           const std::optional<ZarnRect>& studioTarget);

private:
    template <typename Record>
    void publishStatus(ZarnSuiteApp app, const Record& status, bool notifyPeers) const;
    template <typename Record>
    std::optional<Record> readStatus(ZarnSuiteApp app, TimePoint now, double maxAgeSeconds) const;

    std::filesystem::path baseDirectory_;
};
