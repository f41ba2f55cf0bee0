#pragma once

#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"

// Strict readers the agent's coded records share.
namespace ZarnAgentCoding {

// "id" as a hyphenated UUID.
ZarnUUID requireIdentifier(const nlohmann::json& object);
// An ISO 8601 date-time.
std::chrono::system_clock::time_point requireTime(const nlohmann::json& object, std::string_view key);

} // namespace ZarnAgentCoding
