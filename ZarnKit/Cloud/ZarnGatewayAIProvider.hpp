#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// An AI provider that the account gateway offers.
struct ZarnGatewayAIProvider {
    std::string id;
    std::string name;
    std::string description;
    std::string status;
    double priceMultiplier = 0;
    double holdUSD = 0;
    std::vector<std::string> models;

    // Every key required. Throws ZarnJSONError.
    static ZarnGatewayAIProvider decode(const nlohmann::json& object);
    // The array of strings under a required key. Throws ZarnJSONError.
    static std::vector<std::string> stringList(const nlohmann::json& object, std::string_view key);

    bool operator==(const ZarnGatewayAIProvider&) const = default;
};
