#pragma once

#include <string>

// The route a suite command took.
struct ZarnSuiteCommandTransport {
    enum class Kind {
        // Ran as the target's command-line tool, named by its executable's file name.
        cli,
        // Left in the mailbox for a running target and announced.
        liveDaemonSilentIPC,
        // The target was started to take the command from the mailbox.
        guiLaunch,
        // Nothing could deliver it.
        unavailable,
    };

    Kind kind = Kind::unavailable;
    // Only for `cli`.
    std::string binaryName;

    static ZarnSuiteCommandTransport cli(std::string binaryName) { return {Kind::cli, std::move(binaryName)}; }
    static ZarnSuiteCommandTransport liveDaemonSilentIPC() { return {Kind::liveDaemonSilentIPC, {}}; }
    static ZarnSuiteCommandTransport guiLaunch() { return {Kind::guiLaunch, {}}; }
    static ZarnSuiteCommandTransport unavailable() { return {Kind::unavailable, {}}; }

    friend bool operator==(const ZarnSuiteCommandTransport&, const ZarnSuiteCommandTransport&) = default;
};
