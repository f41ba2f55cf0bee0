// Choosing the route of a command: the target's tool for headless kinds, the mailbox for a
// running target, or starting the target with its command waiting.
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"

#include <thread>

#include "Platform/Applications/ZarnApplicationEnvironment.hpp"
#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnSuiteCLIBridge.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBusCore.hpp"

namespace {

// The notification is named after the target and carries nothing else from the command, so the
// envelope has to be in the mailbox before this is called. Neither send nor execute looks at the
// result.
bool announce(ZarnSuiteApp target) {
    return ZarnDistributedNotificationCenter::shared().post(ZarnSuiteCommandBus::notificationName(target));
}

// An absent PID is acceptable and means no particular process was named. A given one must be at
// least 2, so -5, 0 and 1 are refused and 2 is the first to pass.
bool isInvalidTarget(const std::optional<std::int32_t>& targetPID) { return targetPID && *targetPID < 2; }

// Only open-UI kinds may bring their target forward.
bool bringsToFront(ZarnSuiteCommandKind kind, bool bringToFront) {
    // The caller's flag can hold an open-UI kind back but cannot promote another kind: with true,
    // kelvaneOpenMain gives true while kelvaneToggleHUD still gives false.
    return kind.executionStyle() == ZarnSuiteCommandExecutionStyle::openUI && bringToFront;
}

// Fills the result by position, leaving its third field empty, so the order here must match the
// struct's declaration. The summary is the localised text; stderrText stays in English.
ZarnSuiteCommandResult result(bool succeeded, std::int32_t exitCode, std::string stderrText,
                              ZarnSuiteCommandTransport transport, std::string summary) {
    return {succeeded, exitCode, {}, std::move(stderrText), std::move(transport), std::move(summary)};
}

} // namespace

// Returns true once the command is handed over, not once it has been carried out. A headless kind
// tries the target's tool and then the mailbox of a running target; it never starts the target, so
// launchIfNeeded and bringToFront do not matter to it. Other kinds go to the mailbox of a running
// target or start an installed one.
bool ZarnSuiteCommandBus::send(ZarnSuiteCommandKind kind, ZarnSuiteApp from, ZarnSuiteApp to,
                               std::optional<std::int32_t> targetPID, std::optional<std::string> targetName,
                               std::optional<std::string> payload, bool launchIfNeeded, bool bringToFront) {
    if (isInvalidTarget(targetPID)) return false;
    const auto envelope =
        ZarnSuiteCommandEnvelope::make(kind, from, to, targetPID, std::move(targetName), std::move(payload));

    if (kind.isHeadlessFeature()) {
        const auto call = ZarnSuiteCLIBridge::invocation(envelope);
        // Both are needed: a command line for this envelope and an executable for the application
        // it names. If either is absent, control falls through to the mailbox.
        if (call && call->targetApp.cliExecutableURL()) {
            // Nobody hears how the run ends.
            std::thread([envelope] {
                // The thread is detached and outlives this call, so it works on its own copy of
                // the envelope. Its result is dropped, and a failed run does not fall back to the
                // mailbox.
                ZarnSuiteCLIBridge::runCLI(envelope, {}, ZarnSuiteCLIBridge::defaultTimeoutSeconds);
            }).detach();
            return true;
        }
        // The running check comes first so that no headless command is written for a target that
        // is not there to take it.
        if (to.isRunning() && core_->enqueue(envelope)) {
            announce(to);
            return true;
        }
        return false;
    }

    const bool raise = bringsToFront(kind, bringToFront);
    if (to.isRunning()) {
        // Stored before it is announced, so a target that looks in its mailbox on hearing the
        // notification finds the command there.
        if (!core_->enqueue(envelope)) return false;
        announce(to);
        if (raise) to.launch();
        return true;
    }
    // The enqueue stands last in the chain, so nothing is written when launching is not allowed or
    // the target is not installed. It still comes before the open below, so the command is waiting
    // when the target starts.
    if (launchIfNeeded && to.isInstalled() && core_->enqueue(envelope)) {
        const auto installed = to.installedURL();
        if (!installed) return false;
        // No announcement: the target takes its command when it starts listening.
        ZarnApplicationEnvironment::shared()->open(*installed, raise);
        return true;
    }
    return false;
}

// Takes the same routes as send but waits for the tool and reports the outcome. Its own exit codes
// are 2 for a bad PID, 127 for a headless kind with neither tool nor running target, 1 for a
// failed delivery and 0 for a command handed over. Success through the mailbox says nothing about
// how the target carried the command out.
ZarnSuiteCommandResult ZarnSuiteCommandBus::execute(ZarnSuiteCommandKind kind, ZarnSuiteApp from, ZarnSuiteApp to,
                                                    std::optional<std::int32_t> targetPID,
                                                    std::optional<std::string> targetName,
                                                    std::optional<std::string> payload, bool launchIfNeeded,
                                                    bool bringToFront,
                                                    const std::vector<std::string>& extraCLISearchDirectories,
                                                    double timeoutSeconds) {
    const std::string product(to.rawValue());
    if (isInvalidTarget(targetPID))
        return result(false, 2, "Invalid target PID.", ZarnSuiteCommandTransport::unavailable(),
                      zarnText("Invalid target process ID.", "Geçersiz hedef süreç kimliği."));
    const auto envelope =
        ZarnSuiteCommandEnvelope::make(kind, from, to, targetPID, std::move(targetName), std::move(payload));

    if (kind.isHeadlessFeature()) {
        // Any result from the tool, successful or not, is final, so a command the tool has
        // answered is not also put in the mailbox. Only an empty optional leads on to the running
        // target.
        if (auto ran = ZarnSuiteCLIBridge::runCLI(envelope, extraCLISearchDirectories, timeoutSeconds)) return *ran;
        if (!to.isRunning())
            return result(false, 127, product + " CLI is unavailable and " + product + " is not running.",
                          ZarnSuiteCommandTransport::unavailable(),
                          zarnText(product + " CLI not found and app is not running in background.",
                                   product + " CLI bulunamadı ve arka planda çalışmıyor."));
        if (!core_->enqueue(envelope))
            return result(false, 1, "Failed to enqueue silent IPC command.", ZarnSuiteCommandTransport::liveDaemonSilentIPC(),
                          zarnText("Failed to send command to " + product + ".", product + " uygulamasına komut gönderilemedi."));
        announce(to);
        return result(true, 0, {}, ZarnSuiteCommandTransport::liveDaemonSilentIPC(),
                      zarnText("Sent " + std::string(kind.rawValue()) + " silently to running " + product + ".",
                               product + " arka plan işlemine sessizce iletildi."));
    }

    const auto unavailable = [&product] {
        return result(false, 1, product + " is not installed or unavailable.", ZarnSuiteCommandTransport::unavailable(),
                      zarnText(product + " is not installed.", product + " kurulu değil."));
    };
    // The transport tells the caller which route was taken: the mailbox of a running target or a
    // fresh launch.
    const auto dispatched = [&product, kind](ZarnSuiteCommandTransport transport) {
        return result(true, 0, {}, std::move(transport),
                      zarnText("Dispatched " + std::string(kind.rawValue()) + " to " + product + ".",
                               product + " uygulamasına iletildi."));
    };
    const bool raise = bringsToFront(kind, bringToFront);
    if (to.isRunning()) {
        if (!core_->enqueue(envelope)) return unavailable();
        announce(to);
        if (raise) to.launch();
        return dispatched(ZarnSuiteCommandTransport::liveDaemonSilentIPC());
    }
    // As in send, the enqueue is tried last and only for an installed target that may be launched.
    if (!launchIfNeeded || !to.isInstalled() || !core_->enqueue(envelope)) return unavailable();
    const auto installed = to.installedURL();
    if (!installed) return unavailable();
    ZarnApplicationEnvironment::shared()->open(*installed, raise);
    return dispatched(ZarnSuiteCommandTransport::guiLaunch());
}

// Returns at once and runs execute on a detached thread, which owns copies of all the arguments.
// The completion must not be empty, because it is called without a check and calling an empty
// std::function throws.
void ZarnSuiteCommandBus::executeInBackground(ZarnSuiteCommandKind kind, ZarnSuiteApp from, ZarnSuiteApp to,
                                              std::function<void(ZarnSuiteCommandResult)> completion,
                                              std::optional<std::int32_t> targetPID,
                                              std::optional<std::string> targetName, std::optional<std::string> payload,
                                              bool launchIfNeeded, bool bringToFront,
                                              std::vector<std::string> extraCLISearchDirectories, double timeoutSeconds) {
    // A bus of its own on the same folder, so the run never outlives the bus it came from.
    std::thread([directory = commandsDirectory().parent_path(), kind, from, to, completion = std::move(completion),
                 targetPID, targetName = std::move(targetName), payload = std::move(payload), launchIfNeeded,
                 bringToFront, extra = std::move(extraCLISearchDirectories), timeoutSeconds]() mutable {
        ZarnSuiteCommandBus bus(directory);
        // The lambda is mutable so that the captured name and payload can be moved out here; it
        // runs only once.
        auto outcome = bus.execute(kind, from, to, targetPID, std::move(targetName), std::move(payload), launchIfNeeded,
                                   bringToFront, extra, timeoutSeconds);
        // The completion is handed to the main executor instead of being called on this thread.
        // The posted task owns both it and the outcome, since the thread's own copies end with the
        // thread.
        ZarnMainExecutor::shared()->post([completion = std::move(completion), outcome = std::move(outcome)] {
            completion(outcome);
        });
    }).detach();
}
