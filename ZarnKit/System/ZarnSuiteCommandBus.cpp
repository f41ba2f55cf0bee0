/*
 * Passes commands between applications through one JSON file per target. enqueue replaces the
 * target's file; a take renames it to a private name, reads and deletes it, then checks address,
 * age and identifier. For listeners, a notification or the startup timer posts the take to one
 * reader thread, and an accepted command goes from there to the handler on the main executor. The
 * state sits in a Core held by shared pointer, so queued takes can refer to it weakly. Its mutex
 * guards the list of handled identifiers.
 */
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"

#include <algorithm>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include <cstdio>

#include <fcntl.h>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Executor/ZarnThreadExecutor.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBusCore.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteSharedFiles.hpp"

namespace fs = std::filesystem;

namespace {

// Mailbox files are read and decoded here rather than on the main thread: anyone may leave
// one (up to 1 MiB), and the interface must not wait on it. One thread for the process, so a
// listener's takes run one after another.
ZarnThreadExecutor& mailboxReader() {
    // Created at the first use and shared by all buses of the process, so a slow take for one
    // listener delays those of the others.
    static ZarnThreadExecutor reader;
    return reader;
}

} // namespace

fs::path ZarnSuiteCommandBus::Core::mailboxFile(ZarnSuiteApp app) const {
    return commandsDirectory / (app.lowercasedName() + "-cmd.json");
}

bool ZarnSuiteCommandBus::Core::enqueue(const ZarnSuiteCommandEnvelope& envelope) const {
    // Tried before encoding, since without the folder there is nowhere to write. A failure to
    // encode also gives false and leaves a pending command untouched.
    if (!ZarnSuiteSharedFiles::ensureDirectory(commandsDirectory)) return false;
    const auto bytes = ZarnSuiteJSONCoding::encode(envelope.toJSON());
    return bytes && ZarnSuiteSharedFiles::write(mailboxFile(envelope.targetApp), *bytes);
}

// Shared by peek and consume, so both judge a file alike. Broken JSON, a missing or wrong field
// that makes fromJSON throw, another target and a timestamp outside the limit all give the same
// empty answer.
std::optional<ZarnSuiteCommandEnvelope> ZarnSuiteCommandBus::Core::decodeAddressed(const std::string& bytes,
                                                                                   ZarnSuiteApp app, TimePoint now,
                                                                                   double maxAgeSeconds) {
    const auto object = ZarnSuiteJSONCoding::decodeObject(bytes);
    if (!object) return std::nullopt;
    try {
        auto envelope = ZarnSuiteCommandEnvelope::fromJSON(*object);
        // The mailbox name alone does not decide: the envelope must name the same target as the
        // file it was found in.
        if (envelope.targetApp != app) return std::nullopt;
        if (!ZarnSuiteJSONCoding::isWithin(envelope.timestamp, now, maxAgeSeconds)) return std::nullopt;
        return envelope;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ZarnSuiteCommandEnvelope> ZarnSuiteCommandBus::Core::peek(ZarnSuiteApp app, TimePoint now,
                                                                        double maxAgeSeconds) const {
    // Does not look at the handled identifiers, so peek can show a command that consume would then
    // drop as a repeat.
    const auto bytes = ZarnSuiteSharedFiles::read(mailboxFile(app));
    if (!bytes) return std::nullopt;
    return decodeAddressed(*bytes, app, now, maxAgeSeconds);
}

std::optional<ZarnSuiteCommandEnvelope> ZarnSuiteCommandBus::Core::consume(ZarnSuiteApp app, TimePoint now,
                                                                           double maxAgeSeconds) {
    // The rename takes exactly the file that is there now: a command written after it lands
    // under the mailbox name again and waits for the next take.
    const fs::path taken = commandsDirectory / ("." + app.lowercasedName() + "-cmd." + ZarnUUID::random().string() + ".taken");
    // Failure is the ordinary case of an empty mailbox, and also what the slower of two takers
    // sees.
    if (std::rename(mailboxFile(app).c_str(), taken.c_str()) != 0) return std::nullopt;
    const auto bytes = ZarnSuiteSharedFiles::read(taken);
    if (!bytes) {
        // A file that cannot be read at all stays where it was, unless a newer command took its place.
        if (::renameat2(AT_FDCWD, taken.c_str(), AT_FDCWD, mailboxFile(app).c_str(), RENAME_NOREPLACE) != 0)
            ZarnSuiteSharedFiles::remove(taken);
        return std::nullopt;
    }
    // Deleted before it is judged, so a command that is refused does not come back at the next
    // take.
    ZarnSuiteSharedFiles::remove(taken);
    auto envelope = decodeAddressed(*bytes, app, now, maxAgeSeconds);
    if (!envelope) return std::nullopt;

    // Held only for the identifier list; the file work above needs no lock because the rename
    // already picks one taker.
    std::lock_guard lock(mutex);
    // Expired entries go first, which bounds the list and frees old identifiers: one taken at 0 s
    // is refused again at 40 s but accepted at 70 s. The 60 s outlast a listener's window: a
    // command stamped 25 s ahead stays acceptable for 50 s.
    std::erase_if(handled, [now](const auto& entry) {
        return !ZarnSuiteJSONCoding::isWithin(entry.second, now, handledIdentifierMemorySeconds);
    });
    // A sender that writes the same command again must not have it carried out twice.
    if (std::any_of(handled.begin(), handled.end(), [&](const auto& entry) { return entry.first == envelope->id; }))
        return std::nullopt;
    // Remembered with the time of the take, not the command's own timestamp, so the sender's clock
    // does not shorten the memory.
    handled.emplace_back(envelope->id, now);
    return envelope;
}

ZarnSuiteCommandBus::ZarnSuiteCommandBus(std::optional<fs::path> baseDirectory) : core_(std::make_shared<Core>()) {
    core_->commandsDirectory = (baseDirectory ? std::move(*baseDirectory) : ZarnSuiteSharedFiles::suiteDirectory()) / "Commands";
}

ZarnSuiteCommandBus::~ZarnSuiteCommandBus() = default;

ZarnSuiteCommandBus& ZarnSuiteCommandBus::shared() {
    static ZarnSuiteCommandBus bus;
    return bus;
}

const fs::path& ZarnSuiteCommandBus::commandsDirectory() const noexcept { return core_->commandsDirectory; }

fs::path ZarnSuiteCommandBus::mailboxFile(ZarnSuiteApp app) const { return core_->mailboxFile(app); }

std::string ZarnSuiteCommandBus::notificationName(ZarnSuiteApp app) {
    return "com.tindralux.suite.command." + app.lowercasedName();
}

bool ZarnSuiteCommandBus::enqueue(const ZarnSuiteCommandEnvelope& envelope) const { return core_->enqueue(envelope); }

std::optional<ZarnSuiteCommandEnvelope> ZarnSuiteCommandBus::peekPendingCommand(ZarnSuiteApp app, TimePoint now,
                                                                                double maxAgeSeconds) const {
    return core_->peek(app, now, maxAgeSeconds);
}

std::optional<ZarnSuiteCommandEnvelope> ZarnSuiteCommandBus::consumePendingCommand(ZarnSuiteApp app, TimePoint now,
                                                                                   double maxAgeSeconds) {
    return core_->consume(app, now, maxAgeSeconds);
}

ZarnSuiteCommandBus::ObserverToken ZarnSuiteCommandBus::startListening(ZarnSuiteApp app, CommandHandler handler) {
    // The callbacks below may outlive the bus, whose destructor removes no observers. With a weak
    // pointer they then do nothing, and they do not keep the Core alive.
    const std::weak_ptr<Core> weakCore = core_;
    // Runs on the mailbox reader; only the handler comes to the main executor.
    const auto take = [weakCore, app, handler = std::move(handler)] {
        // This reference keeps the Core alive until the take ends, even if the bus is destroyed
        // meanwhile.
        const auto core = weakCore.lock();
        if (!core) return;
        if (auto envelope = core->consume(app, std::chrono::system_clock::now(), listeningMaxAgeSeconds))
            ZarnMainExecutor::shared()->post([handler, envelope = std::move(*envelope)] { handler(envelope); });
    };
    // Registered before the first look is scheduled, so a command announced in between is not
    // missed. If both find the same file, the rename gives it to one of them.
    const auto token = ZarnDistributedNotificationCenter::shared().addObserver(
        notificationName(app), [take](const ZarnDistributedNotification&) { mailboxReader().post(take); });
    // The timer runs on the main executor but only passes the work on, so the file is not read
    // there.
    ZarnMainExecutor::shared()->postAfter(startupDelay, [take] { mailboxReader().post(take); });
    return token;
}

void ZarnSuiteCommandBus::waitForPendingTakes() {
    std::promise<void> done;
    // Relies on the reader running its work in order: this marker runs after the takes already
    // posted. Capturing by reference is sound because the function waits for it. Called on the
    // reader thread itself, it would wait forever.
    mailboxReader().post([&done] { done.set_value(); });
    done.get_future().wait();
}

ZarnSuiteCommandBus::ObserverToken ZarnSuiteCommandBus::observeDataChanged(ZarnSuiteApp app, std::function<void()> handler) {
    // Must equal ZarnSuiteCLIBridge::dataChangedNotificationName, which the posting side uses. The
    // handler is posted to the main executor, whichever thread delivers the notification.
    return ZarnDistributedNotificationCenter::shared().addObserver(
        "com.tindralux.suite.datachanged." + app.lowercasedName(),
        [handler = std::move(handler)](const ZarnDistributedNotification&) { ZarnMainExecutor::shared()->post(handler); });
}

void ZarnSuiteCommandBus::removeObserver(ObserverToken token) {
    ZarnDistributedNotificationCenter::shared().removeObserver(token);
}
