#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

// One process of the user's session as the application registry sees it.
struct ZarnRunningApplication {
    pid_t processIdentifier = 0;
    // The reverse-DNS identifier of the bundle the program was started from, if it has one.
    std::optional<std::string> bundleIdentifier;
    // The program's own name (its executable's file name, else the kernel's process name).
    std::optional<std::string> localizedName;

    friend bool operator==(const ZarnRunningApplication&, const ZarnRunningApplication&) = default;
};
