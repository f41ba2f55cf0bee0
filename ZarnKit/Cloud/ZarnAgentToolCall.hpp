#pragma once

#include <map>
#include <string>

#include "ZarnKit/Cloud/AnySendableValue.hpp"

// A tool invocation the model asked for.
struct ZarnAgentToolCall {
    std::string id;  // the back-end's call id, or a fresh UUID text
    std::string name;
    std::map<std::string, AnySendableValue> arguments;

    friend bool operator==(const ZarnAgentToolCall&, const ZarnAgentToolCall&) = default;
};
