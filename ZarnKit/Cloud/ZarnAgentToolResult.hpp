#pragma once

#include <string>

// What the caller's tool reports. `requiresHumanAction` ends the agent's turn with `output`.
struct ZarnAgentToolResult {
    bool ok = false;
    std::string output;
    bool requiresHumanAction = false;

    friend bool operator==(const ZarnAgentToolResult&, const ZarnAgentToolResult&) = default;
};
