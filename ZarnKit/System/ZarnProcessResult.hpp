#pragma once

#include <cstdint>
#include <string>

// What a finished child left: its status and its (possibly trimmed) output.
struct ZarnProcessResult {
    // The exit code, or for a child ended by a signal the signal's number.
    int32_t exitCode = 0;
    std::string stdout;
    std::string stderr;

    // Strict UTF-8 when valid, else with invalid sequences replaced: always a text.
    std::string stdoutString() const;
    std::string stderrString() const;
};
