/*
 * Builds a chat back-end choice from a provider plus optional overrides, or from strict JSON, and
 * writes it back under the same three keys.
 */
#include "ZarnKit/Cloud/ZarnAIConfig.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

ZarnAIConfig ZarnAIConfig::make(ZarnAIProvider provider, std::optional<std::string> endpointURL,
                                std::optional<std::string> model) {
    return {provider, endpointURL ? std::move(*endpointURL) : provider.defaultEndpoint(),
            model ? std::move(*model) : std::string(provider.defaultModel())};
}

ZarnAIConfig ZarnAIConfig::fromJSON(const nlohmann::json& object) {
    // On a value that is not an object, find gives end() instead of throwing, so the lookup can
    // come before the type test.
    const auto provider = object.find("provider");
    if (!object.is_object() || provider == object.end()) throw ZarnJSONError("The key \"provider\" is missing.");
    return {provider->get<ZarnAIProvider>(), ZarnJSON::requireString(object, "endpointURL"),
            ZarnJSON::requireString(object, "model")};
}

nlohmann::json ZarnAIConfig::toJSON() const {
    return {{"provider", provider}, {"endpointURL", endpointURL}, {"model", model}};
}
