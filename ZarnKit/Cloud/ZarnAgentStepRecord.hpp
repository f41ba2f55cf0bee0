#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"

// One executed tool step of the agent.
struct ZarnAgentStepRecord {
    ZarnUUID id;
    std::string toolName;
    std::string summary;
    bool ok = false;
    std::chrono::system_clock::time_point timestamp;

    // "id" as the hyphenated UUID, "timestamp" as ISO 8601 with milliseconds; all keys required.
    static ZarnAgentStepRecord fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    friend bool operator==(const ZarnAgentStepRecord&, const ZarnAgentStepRecord&) = default;
};
