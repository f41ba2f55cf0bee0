/*
 * Holds one provider entry of the catalog as a plain value. fromJSON builds it, toJSON writes it
 * back, and fields() exposes the members as one tuple.
 */
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"
#include "ZarnKit/Cloud/ZarnAILocalizedText.hpp"

// One provider entry of the AI model catalog; every key is required.
struct ZarnAIProviderSpec {
    std::string id;
    std::string name;
    std::string shortName;
    std::string deployment;
    std::string apiFormat;
    std::string defaultBaseUrl;
    std::string chatPath;
    std::string modelsPath;
    std::string authType;
    std::string authHeader;
    bool requiresApiKey = false;
    std::string apiKeyPrefix;
    std::string website;
    std::string apiKeyUrl;
    std::string docsUrl;
    std::string status;
    std::string accentColor;
    std::int64_t sortOrder = 0;
    ZarnAILocalizedText description;

    // The deployment, lower-cased and untrimmed, is "local".
    bool isLocal() const;

    static ZarnAIProviderSpec fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    // The tuple refers to the members without copying them, so it must not outlive the spec. A new
    // member has to be listed here too, or code that works through fields() will not see it.
    auto fields() const {
        return std::tie(id, name, shortName, deployment, apiFormat, defaultBaseUrl, chatPath, modelsPath, authType,
                        authHeader, requiresApiKey, apiKeyPrefix, website, apiKeyUrl, docsUrl, status, accentColor,
                        sortOrder, description);
    }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIProviderSpec)
};
ZARN_AI_CATALOG_HASH(ZarnAIProviderSpec)
