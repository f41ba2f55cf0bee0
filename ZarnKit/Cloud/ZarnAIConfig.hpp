#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAIProvider.hpp"

// The user's choice of chat back-end: the provider, the full chat endpoint (used as it is, never
// trimmed) and the model sent as "model".
struct ZarnAIConfig {
    ZarnAIProvider provider = ZarnAIProvider::ollamaLocal;
    std::string endpointURL;
    std::string model;

    // An absent endpoint or model takes the provider's default, read once here; a given one,
    // even empty, is kept.
    static ZarnAIConfig make(ZarnAIProvider provider, std::optional<std::string> endpointURL = std::nullopt,
                             std::optional<std::string> model = std::nullopt);

    // All three keys required; a provider string that names no case fails. No defaults.
    static ZarnAIConfig fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    friend bool operator==(const ZarnAIConfig&, const ZarnAIConfig&) = default;
};
