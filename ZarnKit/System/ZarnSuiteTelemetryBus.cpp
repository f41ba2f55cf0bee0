/*
 * Exchanges small JSON records between the suite's programs through a shared folder and uses
 * distributed notifications to say that something changed. A publisher encodes its tile, replaces
 * its own file and then posts; a reader goes through the folder, drops what does not decode or is
 * not fresh, and sorts the rest. Observers get their calls moved to the main executor. The folder
 * path is the only state of a bus. The rules for a living sender and for dock drop targets are
 * static and need no bus.
 */
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <signal.h>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteSharedFiles.hpp"

namespace fs = std::filesystem;

namespace {

// Accepts "tile.JSON" as well as "tile.json", and refuses names that start with a dot.
bool isVisibleJSONFile(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name.front() == '.') return false;
    std::string extension = path.extension().string();
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return extension == ".json";
}

} // namespace

ZarnSuiteTelemetryBus::ZarnSuiteTelemetryBus(std::optional<fs::path> baseDirectory)
    : baseDirectory_(baseDirectory ? std::move(*baseDirectory) : ZarnSuiteSharedFiles::suiteDirectory()) {}

ZarnSuiteTelemetryBus& ZarnSuiteTelemetryBus::shared() {
    // A function-local static is built once, even when several threads make the first call
    // together.
    static ZarnSuiteTelemetryBus bus;
    return bus;
}

fs::path ZarnSuiteTelemetryBus::liveTileFile(ZarnSuiteApp app) const {
    return liveTilesDirectory() / (app.lowercasedName() + ".json");
}

void ZarnSuiteTelemetryBus::publishLiveTile(const ZarnLiveActivityTile& tile, bool notifyPeers) const {
    ZarnSuiteSharedFiles::ensureDirectory(liveTilesDirectory());
    const auto bytes = ZarnSuiteJSONCoding::encode(tile.toJSON());
    // A tile that cannot be encoded ends the call before the post, so the old file stays and peers
    // hear nothing. publishStatus differs: it still posts.
    if (!bytes) return;
    ZarnSuiteSharedFiles::write(liveTileFile(tile.app), *bytes);
    // Posted after the write, so an observer that reads at once finds the new tile.
    if (notifyPeers) ZarnDistributedNotificationCenter::shared().post(std::string(telemetryUpdatedNotification));
}

void ZarnSuiteTelemetryBus::clearLiveTile(ZarnSuiteApp app) const { ZarnSuiteSharedFiles::remove(liveTileFile(app)); }

std::vector<ZarnLiveActivityTile> ZarnSuiteTelemetryBus::readLiveTiles(TimePoint now, double maxAgeSeconds) const {
    std::vector<ZarnLiveActivityTile> tiles;
    std::error_code error;
    // A missing folder sets the error and the loop never starts; an error midway ends it and keeps
    // the tiles found so far.
    for (fs::directory_iterator entry(liveTilesDirectory(), error), end; !error && entry != end; entry.increment(error)) {
        if (!isVisibleJSONFile(entry->path())) continue;
        const auto bytes = ZarnSuiteSharedFiles::read(entry->path());
        if (!bytes) continue;
        const auto object = ZarnSuiteJSONCoding::decodeObject(*bytes);
        if (!object) continue;
        // A record with missing or wrong members throws while decoding; catching it per file keeps
        // one bad file from hiding the others.
        try {
            auto tile = ZarnLiveActivityTile::fromJSON(*object);
            if (tile.isFresh(now, maxAgeSeconds)) tiles.push_back(std::move(tile));
        } catch (const std::exception&) {
        }
    }
    // Priorities 5, 9 and 5 stamped 10:00, 09:00 and 10:05 come out as 9, then 5 from 10:05, then
    // 5 from 10:00.
    std::stable_sort(tiles.begin(), tiles.end(), [](const auto& left, const auto& right) {
        if (left.priority != right.priority) return left.priority > right.priority;
        return left.timestamp > right.timestamp;
    });
    return tiles;
}

ZarnSuiteTelemetryBus::ObserverToken ZarnSuiteTelemetryBus::observeTelemetryUpdates(std::function<void()> handler) const {
    return ZarnDistributedNotificationCenter::shared().addObserver(
        std::string(telemetryUpdatedNotification),
        [handler = std::move(handler)](const ZarnDistributedNotification&) { ZarnMainExecutor::shared()->post(handler); });
}

void ZarnSuiteTelemetryBus::postSkelmarDockHoverTarget(const std::optional<std::string>& target) const {
    ZarnDistributedNotificationCenter::shared().post(std::string(skelmarDockHoverNotification), target.value_or("none"));
}

ZarnSuiteTelemetryBus::ObserverToken ZarnSuiteTelemetryBus::observeSkelmarDockHover(
    std::function<void(std::optional<std::string>)> handler) const {
    return ZarnDistributedNotificationCenter::shared().addObserver(
        std::string(skelmarDockHoverNotification),
        [handler = std::move(handler)](const ZarnDistributedNotification& notification) {
            std::optional<std::string> target;
            if (notification.object == "mini" || notification.object == "studio") target = notification.object;
            // The target is captured by value because the task runs after this notification
            // callback has returned.
            ZarnMainExecutor::shared()->post([handler, target] { handler(target); });
        });
}

// Takes the observer off the notification centre only; it does not itself withdraw a handler task
// that was already posted to the executor.
void ZarnSuiteTelemetryBus::removeObserver(ObserverToken token) {
    ZarnDistributedNotificationCenter::shared().removeObserver(token);
}

bool ZarnSuiteTelemetryBus::isPIDAlive(std::int32_t pid) {
    // To kill, 0 means the caller's own process group and negative numbers mean other groups or
    // everyone, so they could pass for a living process.
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool ZarnSuiteTelemetryBus::isFresh(TimePoint timestamp, std::int32_t senderPID, TimePoint now, double maxAgeSeconds) {
    // The comparison of times comes first, so a record that is too old costs no system call.
    return ZarnSuiteJSONCoding::isWithin(timestamp, now, maxAgeSeconds) && senderPID > 0 && isPIDAlive(senderPID);
}

std::optional<std::string> ZarnSuiteTelemetryBus::detectDockDropTarget(const ZarnRect& draggedFrame,
                                                                      const std::optional<ZarnRect>& miniTarget,
                                                                      const std::optional<ZarnRect>& studioTarget) {
    const auto passes = [&draggedFrame](const ZarnRect& target) {
        const auto isUsable = [](const ZarnRect& rect) {
            return rect.maxX() - rect.minX() > 1 && rect.maxY() - rect.minY() > 1;
        };
        // Besides ruling out slivers, this keeps the division by the dragged frame's area below
        // away from zero.
        if (!isUsable(draggedFrame) || !isUsable(target)) return false;
        if (target.contains(draggedFrame.midX(), draggedFrame.midY())) return true;
        const ZarnRect common = draggedFrame.intersection(target);
        if (common.width <= 0 || common.height <= 0) return false;
        // The share is of the dragged frame, not of the target. A 100 by 100 frame overlapping by
        // 25 by 100 gives 0.25 and passes; a 40 by 40 target wholly under its corner gives 0.16
        // and fails.
        return common.area() / draggedFrame.area() >= 0.22;
    };
    // A frame that passes for both targets answers "mini", even where it covers more of the other.
    if (miniTarget && passes(*miniTarget)) return "mini";
    if (studioTarget && passes(*studioTarget)) return "studio";
    return std::nullopt;
}
