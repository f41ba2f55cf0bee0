/*
 * Converts the catalog's sync record between JSON bytes and its struct. decode parses the bytes,
 * insists on an object and passes it to fromJSON; toJSON builds the object for the way back.
 */
#include "ZarnKit/Cloud/ZarnAIModelSyncMeta.hpp"

using ZarnAICatalogCoding::putOptional;
using ZarnJSON::optionalString;

ZarnAIModelSyncMeta ZarnAIModelSyncMeta::decode(std::string_view bytes) {
    const auto value = ZarnJSON::parse(bytes);
    // Tested before any key is looked up, so an array or number is reported as the wrong shape and
    // not as a missing key.
    if (!value.is_object()) throw ZarnJSONError("The sync record is not a JSON object.");
    return fromJSON(value);
}

ZarnAIModelSyncMeta ZarnAIModelSyncMeta::fromJSON(const nlohmann::json& object) {
    ZarnAIModelSyncMeta meta;
    meta.etag = optionalString(object, "etag");
    meta.lastSyncedAt = optionalString(object, "lastSyncedAt");
    meta.lastCheckedAt = optionalString(object, "lastCheckedAt");
    meta.sourceUrl = ZarnJSON::requireString(object, "sourceUrl");
    meta.catalogVersion = optionalString(object, "catalogVersion");
    const auto origin = object.find("origin");
    // Dereferencing the end iterator is undefined, so this test must precede the get below.
    if (origin == object.end()) throw ZarnJSONError("The key \"origin\" is missing.");
    meta.origin = origin->get<ZarnAICatalogOrigin>();
    return meta;
}

nlohmann::json ZarnAIModelSyncMeta::toJSON() const {
    nlohmann::json object = {{"sourceUrl", sourceUrl}, {"origin", origin}};
    putOptional(object, "etag", etag);
    putOptional(object, "lastSyncedAt", lastSyncedAt);
    putOptional(object, "lastCheckedAt", lastCheckedAt);
    putOptional(object, "catalogVersion", catalogVersion);
    return object;
}
