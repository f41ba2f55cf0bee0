#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"
#include "ZarnKit/System/ZarnSuiteApp.hpp"
#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"
#include "ZarnKit/System/ZarnSuiteCommandKind.hpp"
#include "ZarnKit/System/ZarnSuiteCommandResult.hpp"

// The suite's command mailbox: one pending command per target in "Commands" of the suite
// folder, named "<lower-cased product>-cmd.json" and announced by the notification
// "com.tindralux.suite.command.<lower-cased product>". A target takes its command by
// renaming the file to a private name first, so a newer command written meanwhile is kept
// and a command is never taken twice; identifiers taken in the last minute are dropped.
// File operations may run on any thread; handlers run on ZarnMainExecutor::shared().
class ZarnSuiteCommandBus {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using ObserverToken = ZarnDistributedNotificationCenter::Token;
    using CommandHandler = std::function<void(const ZarnSuiteCommandEnvelope&)>;

    // Commands older or newer than this when read are dropped by listeners.
    static constexpr double listeningMaxAgeSeconds = 25;
    // A listener's first look, for a command left before it started.
    static constexpr std::chrono::milliseconds startupDelay{350};
    // How long a taken identifier is remembered.
    static constexpr double handledIdentifierMemorySeconds = 60;

    // With no folder, "Commands" in the suite folder; else "Commands" in that folder.
    explicit ZarnSuiteCommandBus(std::optional<std::filesystem::path> baseDirectory = std::nullopt);
    ~ZarnSuiteCommandBus();
    ZarnSuiteCommandBus(const ZarnSuiteCommandBus&) = delete;
    ZarnSuiteCommandBus& operator=(const ZarnSuiteCommandBus&) = delete;

    static ZarnSuiteCommandBus& shared();

    const std::filesystem::path& commandsDirectory() const noexcept;
    std::filesystem::path mailboxFile(ZarnSuiteApp app) const;
    static std::string notificationName(ZarnSuiteApp app);

    // Writes the command into its target's mailbox (folders made with mode 0700), replacing
    // any pending one; answers whether it was written. Announcing it is the sender's part.
    bool enqueue(const ZarnSuiteCommandEnvelope& envelope) const;
    // The pending command of `app` when it is addressed to `app` and within `maxAgeSeconds`
    // of `now` either way; the file stays.
    std::optional<ZarnSuiteCommandEnvelope> peekPendingCommand(ZarnSuiteApp app, TimePoint now, double maxAgeSeconds) const;
    // As peek, but takes the file away first: a command that is unreadable, for another
    // target, too old or already taken is discarded.
    std::optional<ZarnSuiteCommandEnvelope> consumePendingCommand(ZarnSuiteApp app, TimePoint now, double maxAgeSeconds);

    // Takes the pending command of `app` on each of its notifications and once 0.35 s from
    // now (on the main executor's clock), and hands it to `handler` on the main executor. The
    // file is read and decoded on a thread of the bus's own, never on the main thread. Stop
    // with removeObserver().
    ObserverToken startListening(ZarnSuiteApp app, CommandHandler handler);
    // Returns once the takes asked for so far have run (their handlers may still be queued on
    // the main executor). For tests.
    static void waitForPendingTakes();
    // Calls `handler` on the main executor after each data-changed notification of `app`.
    ObserverToken observeDataChanged(ZarnSuiteApp app, std::function<void()> handler);
    static void removeObserver(ObserverToken token);

    // Fire and forget, on the main thread: true when a delivery was started (a tool, an
    // announced command, or a started target with its command waiting).
    bool send(ZarnSuiteCommandKind kind, ZarnSuiteApp from, ZarnSuiteApp to,
              std::optional<std::int32_t> targetPID = std::nullopt, std::optional<std::string> targetName = std::nullopt,
              std::optional<std::string> payload = std::nullopt, bool launchIfNeeded = false, bool bringToFront = false);

    // Delivers and waits for the outcome; blocks while a tool runs, so call it off the main
    // thread. Never fails: every outcome is a result, its summary in the current language.
    ZarnSuiteCommandResult execute(ZarnSuiteCommandKind kind, ZarnSuiteApp from, ZarnSuiteApp to,
                                   std::optional<std::int32_t> targetPID = std::nullopt,
                                   std::optional<std::string> targetName = std::nullopt,
                                   std::optional<std::string> payload = std::nullopt, bool launchIfNeeded = false,
                                   bool bringToFront = false, const std::vector<std::string>& extraCLISearchDirectories = {},
                                   double timeoutSeconds = 45);

    // execute() on a thread of its own; `completion` gets the result on the main executor.
    void executeInBackground(ZarnSuiteCommandKind kind, ZarnSuiteApp from, ZarnSuiteApp to,
                             std::function<void(ZarnSuiteCommandResult)> completion,
                             std::optional<std::int32_t> targetPID = std::nullopt,
                             std::optional<std::string> targetName = std::nullopt,
                             std::optional<std::string> payload = std::nullopt, bool launchIfNeeded = false,
                             bool bringToFront = false, std::vector<std::string> extraCLISearchDirectories = {},
                             double timeoutSeconds = 45);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};
