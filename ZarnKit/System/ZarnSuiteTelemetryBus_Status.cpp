// The siblings' live status files on the bus's generic publish and read steps.
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

#include <algorithm>
#include <array>

#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteSharedFiles.hpp"

namespace {

// The applications that own a status file. publishStatus and readStatus dereference the answer of
// statusFile() without a test, so every application handed to them must be listed here; a new
// sibling needs an entry as well as its publish and read methods.
constexpr std::array<ZarnSuiteApp, 7> statusPublishers = {ZarnSuiteApp::memrook, ZarnSuiteApp::kelvane,
                                                          ZarnSuiteApp::haltwick, ZarnSuiteApp::vantrel,
                                                          ZarnSuiteApp::quorrin, ZarnSuiteApp::skelmar,
                                                          ZarnSuiteApp::dutaline};

} // namespace

std::optional<std::filesystem::path> ZarnSuiteTelemetryBus::statusFile(ZarnSuiteApp app) const {
    // An application outside the list gets no path, which is how clearStatus() comes to leave it
    // alone.
    if (std::find(statusPublishers.begin(), statusPublishers.end(), app) == statusPublishers.end()) return std::nullopt;
    return baseDirectory_ / (app.lowercasedName() + "-live.json");
}

// The header only declares this template and readStatus, so they can be used just where these
// bodies are visible; other code goes through the typed methods below. A Record has to offer
// toJSON() here, and fromJSON() and isFresh() for reading.
template <typename Record>
void ZarnSuiteTelemetryBus::publishStatus(ZarnSuiteApp app, const Record& status, bool notifyPeers) const {
    // The answer is not looked at: without the folder the write fails too, and publishing reports
    // neither.
    ZarnSuiteSharedFiles::ensureDirectory(baseDirectory_);
    // A record that cannot be written (a non-finite figure) is skipped, and peers still hear.
    if (const auto bytes = ZarnSuiteJSONCoding::encode(status.toJSON())) ZarnSuiteSharedFiles::write(*statusFile(app), *bytes);
    // Comes after the write so that a peer reading at once sees the new record. Live tiles post
    // the same name and no object goes with it, so an observer cannot tell what changed and has to
    // read again.
    if (notifyPeers) ZarnDistributedNotificationCenter::shared().post(std::string(telemetryUpdatedNotification));
}

template <typename Record>
std::optional<Record> ZarnSuiteTelemetryBus::readStatus(ZarnSuiteApp app, TimePoint now, double maxAgeSeconds) const {
    // A file that is missing, too large or not the user's own ends here with nothing, the same
    // answer as for a stale record.
    const auto bytes = ZarnSuiteSharedFiles::read(*statusFile(app));
    if (!bytes) return std::nullopt;
    const auto object = ZarnSuiteJSONCoding::decodeObject(*bytes);
    if (!object) return std::nullopt;
    // fromJSON reports a missing or malformed member by throwing; callers see that as no record.
    try {
        auto status = Record::fromJSON(*object);
        // A stale record is only withheld. Its file stays in the folder until the next publish
        // replaces it or clearStatus() removes it.
        if (!status.isFresh(now, maxAgeSeconds)) return std::nullopt;
        return status;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each typed method ties one application to one record type. Nothing in the templates checks the
// pair, so a publish method and its read method must name the same application.
void ZarnSuiteTelemetryBus::publishMemrookStatus(const MemrookLiveStatus& status, bool notifyPeers) const {
    publishStatus(ZarnSuiteApp::memrook, status, notifyPeers);
}
void ZarnSuiteTelemetryBus::publishKelvaneStatus(const KelvaneLiveStatus& status) const {
    // With false no notification goes out, so peers find this record only when they next read.
    publishStatus(ZarnSuiteApp::kelvane, status, false);
}
void ZarnSuiteTelemetryBus::publishHaltwickStatus(const HaltwickLiveStatus& status) const {
    publishStatus(ZarnSuiteApp::haltwick, status, false);
}
void ZarnSuiteTelemetryBus::publishVantrelStatus(const VantrelLiveStatus& status, bool notifyPeers) const {
    publishStatus(ZarnSuiteApp::vantrel, status, notifyPeers);
}
void ZarnSuiteTelemetryBus::publishQuorrinStatus(const QuorrinLiveStatus& status, bool notifyPeers) const {
    publishStatus(ZarnSuiteApp::quorrin, status, notifyPeers);
}
void ZarnSuiteTelemetryBus::publishSkelmarStatus(const SkelmarLiveStatus& status, bool notifyPeers) const {
    publishStatus(ZarnSuiteApp::skelmar, status, notifyPeers);
}
void ZarnSuiteTelemetryBus::publishDutalineStatus(const DutalineLiveStatus& status, bool notifyPeers) const {
    publishStatus(ZarnSuiteApp::dutaline, status, notifyPeers);
}

// Record appears only in the return type of readStatus, so it cannot be deduced and has to be
// spelled out.
std::optional<MemrookLiveStatus> ZarnSuiteTelemetryBus::readMemrookStatus(TimePoint now, double maxAgeSeconds) const {
    return readStatus<MemrookLiveStatus>(ZarnSuiteApp::memrook, now, maxAgeSeconds);
}
std::optional<KelvaneLiveStatus> ZarnSuiteTelemetryBus::readKelvaneStatus(TimePoint now, double maxAgeSeconds) const {
    return readStatus<KelvaneLiveStatus>(ZarnSuiteApp::kelvane, now, maxAgeSeconds);
}
std::optional<HaltwickLiveStatus> ZarnSuiteTelemetryBus::readHaltwickStatus(TimePoint now, double maxAgeSeconds) const {
    return readStatus<HaltwickLiveStatus>(ZarnSuiteApp::haltwick, now, maxAgeSeconds);
}
std::optional<VantrelLiveStatus> ZarnSuiteTelemetryBus::readVantrelStatus(TimePoint now, double maxAgeSeconds) const {
    return readStatus<VantrelLiveStatus>(ZarnSuiteApp::vantrel, now, maxAgeSeconds);
}
std::optional<QuorrinLiveStatus> ZarnSuiteTelemetryBus::readQuorrinStatus(TimePoint now, double maxAgeSeconds) const {
    return readStatus<QuorrinLiveStatus>(ZarnSuiteApp::quorrin, now, maxAgeSeconds);
}
std::optional<SkelmarLiveStatus> ZarnSuiteTelemetryBus::readSkelmarStatus(TimePoint now, double maxAgeSeconds) const {
    return readStatus<SkelmarLiveStatus>(ZarnSuiteApp::skelmar, now, maxAgeSeconds);
}
std::optional<DutalineLiveStatus> ZarnSuiteTelemetryBus::readDutalineStatus(TimePoint now, double maxAgeSeconds) const {
    return readStatus<DutalineLiveStatus>(ZarnSuiteApp::dutaline, now, maxAgeSeconds);
}

void ZarnSuiteTelemetryBus::clearStatus(ZarnSuiteApp app) const {
    // Tests the path, unlike the templates, because the application comes straight from the
    // caller. No notification is posted; readers notice at their next read.
    if (const auto file = statusFile(app)) ZarnSuiteSharedFiles::remove(*file);
}
