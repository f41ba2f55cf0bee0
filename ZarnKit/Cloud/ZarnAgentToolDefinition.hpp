#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/AnySendableValue.hpp"

// A tool the model may call: its function name, what it does, and the JSON Schema of its arguments.
struct ZarnAgentToolDefinition {
    std::string name;
    std::string description;
    std::map<std::string, AnySendableValue> parametersJSON;

    // {"type": "function", "function": {"name", "description", "parameters"}}.
    nlohmann::json toOpenAIDictionary() const;

    friend bool operator==(const ZarnAgentToolDefinition&, const ZarnAgentToolDefinition&) = default;
};
