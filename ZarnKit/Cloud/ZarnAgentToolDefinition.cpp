/*
 * Wraps a tool in the function envelope; starting from object() makes empty parameters {} and not
 * null.
 */
#include "ZarnKit/Cloud/ZarnAgentToolDefinition.hpp"

nlohmann::json ZarnAgentToolDefinition::toOpenAIDictionary() const {
    nlohmann::json parameters = nlohmann::json::object();
    for (const auto& [key, value] : parametersJSON) parameters[key] = value.toFoundation();
    return {{"type", "function"},
            {"function", {{"name", name}, {"description", description}, {"parameters", std::move(parameters)}}}};
}
