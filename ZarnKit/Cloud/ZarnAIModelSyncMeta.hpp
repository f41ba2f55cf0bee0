#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"
#include "ZarnKit/Cloud/ZarnAICatalogOrigin.hpp"

// The catalog's sync record ("sync-meta.json"); its fields are set by the registry.
struct ZarnAIModelSyncMeta {
    std::optional<std::string> etag;
    std::optional<std::string> lastSyncedAt;
    std::optional<std::string> lastCheckedAt;
    std::string sourceUrl;
    std::optional<std::string> catalogVersion;
    ZarnAICatalogOrigin origin = ZarnAICatalogOrigin::bundled;

    // Throws ZarnJSONError for a missing source or origin, or an unknown origin.
    static ZarnAIModelSyncMeta decode(std::string_view bytes);
    static ZarnAIModelSyncMeta fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const { return std::tie(etag, lastSyncedAt, lastCheckedAt, sourceUrl, catalogVersion, origin); }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIModelSyncMeta)
};
