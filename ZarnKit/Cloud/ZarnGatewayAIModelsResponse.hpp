#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ZarnKit/Cloud/ZarnGatewayAIProvider.hpp"

// The gateway's list of AI providers.
struct ZarnGatewayAIModelsResponse {
    std::int64_t creditUnitMicros = 0;
    std::vector<ZarnGatewayAIProvider> providers;
    std::vector<std::string> aliases;

    // Every key required, the credit unit included. Throws ZarnJSONError.
    static ZarnGatewayAIModelsResponse decode(const nlohmann::json& object);

    bool operator==(const ZarnGatewayAIModelsResponse&) const = default;
};
