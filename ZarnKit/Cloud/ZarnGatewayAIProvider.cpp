/*
 * Reads one provider from JSON through the ZarnJSON require helpers. Its string array reader is
 * shared with the models response, which uses it for the aliases.
 */
#include "ZarnKit/Cloud/ZarnGatewayAIProvider.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

std::vector<std::string> ZarnGatewayAIProvider::stringList(const nlohmann::json& object, std::string_view key) {
    std::vector<std::string> strings;
    for (const auto& entry : ZarnJSON::requireArray(object, key)) {
        // One entry of another type refuses the whole list: ["a", 3] throws rather than giving "a"
        // alone. The key is named in the error.
        if (!entry.is_string()) throw ZarnJSONError("An entry of the key \"" + std::string(key) + "\" is not a string.");
        strings.push_back(entry.get<std::string>());
    }
    return strings;
}

ZarnGatewayAIProvider ZarnGatewayAIProvider::decode(const nlohmann::json& object) {
    using namespace ZarnJSON;
    ZarnGatewayAIProvider provider;
    provider.id = requireString(object, "id");
    provider.name = requireString(object, "name");
    provider.description = requireString(object, "description");
    provider.status = requireString(object, "status");
    provider.priceMultiplier = requireNumber(object, "price_multiplier");
    provider.holdUSD = requireNumber(object, "hold_usd");
    provider.models = stringList(object, "models");
    return provider;
}
