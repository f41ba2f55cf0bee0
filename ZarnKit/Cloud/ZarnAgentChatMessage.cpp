/*
 * Converts a conversation message to and from JSON, leaving the nested steps to their own record
 * type. Reading checks field by field and throws at the first unusable value, so a caller gets a
 * complete message or none. Every key written here is demanded on reading, so both directions must
 * change together.
 */
#include "ZarnKit/Cloud/ZarnAgentChatMessage.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "ZarnKit/Cloud/ZarnAgentCoding.hpp"


std::string_view ZarnAgentChatMessage::rawValue(Role role) noexcept {
    return role == Role::user ? "user" : "assistant";
}

// The match is exact: "User" gives nullopt, which fromJSON turns into an error.
std::optional<ZarnAgentChatMessage::Role> ZarnAgentChatMessage::roleFromRawValue(std::string_view text) noexcept {
    if (text == "user") return Role::user;
    if (text == "assistant") return Role::assistant;
    return std::nullopt;
}

ZarnAgentChatMessage ZarnAgentChatMessage::fromJSON(const nlohmann::json& object) {
    ZarnAgentChatMessage message;
    message.id = ZarnAgentCoding::requireIdentifier(object);
    const auto role = roleFromRawValue(ZarnJSON::requireString(object, "role"));
    if (!role) throw ZarnJSONError("The value of the key \"role\" is not \"user\" or \"assistant\".");
    message.role = *role;
    message.text = ZarnJSON::requireString(object, "text");
    for (const auto& step : ZarnJSON::requireArray(object, "steps")) {
        message.steps.push_back(ZarnAgentStepRecord::fromJSON(step));
    }
    message.isError = ZarnJSON::requireBool(object, "isError");
    message.timestamp = ZarnAgentCoding::requireTime(object, "timestamp");
    return message;
}

nlohmann::json ZarnAgentChatMessage::toJSON() const {
    // Starting from array() makes a message without steps write [] and not null, since fromJSON
    // reads an array back.
    nlohmann::json steps = nlohmann::json::array();
    for (const auto& step : this->steps) steps.push_back(step.toJSON());
    return {{"id", id.string()},
            {"role", std::string(rawValue(role))},
            {"text", text},
            {"steps", std::move(steps)},
            {"isError", isError},
            {"timestamp", ZarnISO8601::formatWithMilliseconds(timestamp)}};
}
