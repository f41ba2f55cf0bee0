/*
 * Reads and writes one provider entry of the model catalog. fromJSON fills a local spec key by key
 * and returns it only when complete, so a failure part-way leaves the caller no half-filled entry.
 * toJSON writes the same keys, and isLocal judges the deployment text.
 */
#include "ZarnKit/Cloud/ZarnAIProviderSpec.hpp"

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

using ZarnJSON::requireBool;
using ZarnJSON::requireString;
using ZarnJSON::requireWholeNumber;

bool ZarnAIProviderSpec::isLocal() const {
    // Letter case is ignored but spaces count: "Local" matches, " local" does not.
    return ZarnUnicodeText::canonicallyEqual(ZarnUnicodeText::lowercased(deployment), "local");
}

ZarnAIProviderSpec ZarnAIProviderSpec::fromJSON(const nlohmann::json& object) {
    ZarnAIProviderSpec spec;
    // Keys are read in this order, so when several are missing the first one here is the one
    // reported.
    spec.id = requireString(object, "id");
    spec.name = requireString(object, "name");
    spec.shortName = requireString(object, "shortName");
    spec.deployment = requireString(object, "deployment");
    spec.apiFormat = requireString(object, "apiFormat");
    spec.defaultBaseUrl = requireString(object, "defaultBaseUrl");
    spec.chatPath = requireString(object, "chatPath");
    spec.modelsPath = requireString(object, "modelsPath");
    spec.authType = requireString(object, "authType");
    spec.authHeader = requireString(object, "authHeader");
    spec.requiresApiKey = requireBool(object, "requiresApiKey");
    spec.apiKeyPrefix = requireString(object, "apiKeyPrefix");
    spec.website = requireString(object, "website");
    spec.apiKeyUrl = requireString(object, "apiKeyUrl");
    spec.docsUrl = requireString(object, "docsUrl");
    spec.status = requireString(object, "status");
    spec.accentColor = requireString(object, "accentColor");
    spec.sortOrder = requireWholeNumber(object, "sortOrder");
    spec.description = ZarnAICatalogCoding::requireRecord<ZarnAILocalizedText>(object, "description");
    return spec;
}

nlohmann::json ZarnAIProviderSpec::toJSON() const {
    // nlohmann::json turns a braced list into an object only when each element is a pair whose
    // first part is a string; otherwise the result would be an array. A key added here needs its
    // counterpart in fromJSON.
    return {{"id", id},
            {"name", name},
            {"shortName", shortName},
            {"deployment", deployment},
            {"apiFormat", apiFormat},
            {"defaultBaseUrl", defaultBaseUrl},
            {"chatPath", chatPath},
            {"modelsPath", modelsPath},
            {"authType", authType},
            {"authHeader", authHeader},
            {"requiresApiKey", requiresApiKey},
            {"apiKeyPrefix", apiKeyPrefix},
            {"website", website},
            {"apiKeyUrl", apiKeyUrl},
            {"docsUrl", docsUrl},
            {"status", status},
            {"accentColor", accentColor},
            {"sortOrder", sortOrder},
            {"description", description.toJSON()}};
}
