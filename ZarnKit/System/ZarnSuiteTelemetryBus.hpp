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
#include "ZarnKit/System/ZarnLiveActivityTile.hpp"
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
    std::filesystem::path baseDirectory_;
};
