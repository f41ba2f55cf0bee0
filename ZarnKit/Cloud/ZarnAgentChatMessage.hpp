#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Identity/ZarnUUID.hpp"
#include "ZarnKit/Cloud/ZarnAgentStepRecord.hpp"

// One message of the conversation the caller keeps and hands back to the agent as history.
struct ZarnAgentChatMessage {
    enum class Role { user, assistant };

    ZarnUUID id;
    Role role = Role::user;
    std::string text;
    std::vector<ZarnAgentStepRecord> steps;
    bool isError = false;  // never sent back to the model
    std::chrono::system_clock::time_point timestamp;

    static std::string_view rawValue(Role role) noexcept;
    static std::optional<Role> roleFromRawValue(std::string_view text) noexcept;

    // All keys required; "role" is "user" or "assistant".
    static ZarnAgentChatMessage fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    friend bool operator==(const ZarnAgentChatMessage&, const ZarnAgentChatMessage&) = default;
};
