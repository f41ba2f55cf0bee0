#pragma once

#include <cstdint>
#include <string>

#include "ZarnKit/System/ZarnSuiteCommandTransport.hpp"

// The outcome of delivering one suite command, whatever the route.
struct ZarnSuiteCommandResult {
    bool succeeded = false;
    // The tool's exit status, or the route's fixed code.
    std::int32_t exitCode = 0;
    // The tool's output, trimmed at both ends; empty when no tool ran.
    std::string stdout;
    // The tool's error output trimmed the same way, or the route's failure text.
    std::string stderr;
    ZarnSuiteCommandTransport transport;
    // One line for the user.
    std::string summary;

    friend bool operator==(const ZarnSuiteCommandResult&, const ZarnSuiteCommandResult&) = default;
};
