/*
 * Decodes the published model catalog from JSON, writes it back and answers lookups on it. decode
 * parses the bytes and hands the root object to fromJSON, which has the nested provider and model
 * records built in turn. Lookups are linear scans in document order that return copies, so a
 * result stays usable after the document is replaced. Case handling and trimming differ from one
 * lookup to the next.
 */
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

using ZarnUnicodeText::canonicallyEqual;
using ZarnUnicodeText::canonicallyEqualIgnoringCase;
using ZarnUnicodeText::lowercased;

std::optional<ZarnAIProviderSpec> ZarnAIModelCatalogDocument::provider(std::string_view id) const {
    for (const auto& entry : providers) {
        if (canonicallyEqualIgnoringCase(entry.id, id)) return entry;
    }
    return std::nullopt;
}

std::optional<ZarnAIModelSpec> ZarnAIModelCatalogDocument::model(std::string_view idOrAlias) const {
    const std::string key = lowercased(ZarnUnicodeText::trimmed(idOrAlias));
    // A blank argument must stop here, or it would match a model that has an empty id or alias.
    if (key.empty()) return std::nullopt;
    for (const auto& entry : models) {
        // One model is tested in full, aliases included, before the next, so an earlier alias
        // beats a later id: if the first model has the alias "fast" and the second the id "fast",
        // " Fast " finds the first.
        if (canonicallyEqual(lowercased(entry.id), key) || canonicallyEqual(lowercased(entry.apiModelId), key)) {
            return entry;
        }
        for (const auto& alias : entry.aliases) {
            if (canonicallyEqual(lowercased(alias), key)) return entry;
        }
    }
    return std::nullopt;
}

std::vector<ZarnAIModelSpec> ZarnAIModelCatalogDocument::filteredModels(const std::optional<std::string>& providerId,
                                                                const std::optional<std::string>& deployment,
                                                                const std::optional<std::string>& recommendedFor,
                                                                bool requiringToolCalling, bool requiringVision) const {
    // Nothing is trimmed, so a filter of spaces alone counts as on.
    auto isOn = [](const std::optional<std::string>& filter) { return filter && !filter->empty(); };
    std::vector<ZarnAIModelSpec> kept;
    for (const auto& entry : models) {
        if (isOn(providerId) && !canonicallyEqualIgnoringCase(entry.providerId, *providerId)) continue;
        if (isOn(deployment) && !canonicallyEqualIgnoringCase(entry.deployment, *deployment)) continue;
        if (isOn(recommendedFor)) {
            bool recommended = false;
            // Unlike the two filters above, letter case counts here: "Coding" does not match
            // "coding". One matching use is enough.
            for (const auto& use : entry.recommendedFor) recommended = recommended || canonicallyEqual(use, *recommendedFor);
            if (!recommended) continue;
        }
        if (requiringToolCalling && !entry.capabilities.toolCalling) continue;
        if (requiringVision && !entry.capabilities.vision) continue;
        kept.push_back(entry);
    }
    return kept;
}

ZarnAIModelCatalogDocument ZarnAIModelCatalogDocument::decode(std::string_view bytes) {
    const auto value = ZarnJSON::parse(bytes);
    // Checked first so that an array or a bare value is reported as a wrong root and not as a
    // missing key.
    if (!value.is_object()) throw ZarnJSONError("The catalog is not a JSON object.");
    return fromJSON(value);
}

ZarnAIModelCatalogDocument ZarnAIModelCatalogDocument::fromJSON(const nlohmann::json& object) {
    // Filled locally and returned only at the end, so a throw on the way leaves the caller no
    // half-read document.
    ZarnAIModelCatalogDocument document;
    document.schemaVersion = ZarnJSON::requireWholeNumber(object, "schemaVersion");
    document.catalogVersion = ZarnJSON::requireString(object, "catalogVersion");
    document.updatedAt = ZarnJSON::requireString(object, "updatedAt");
    document.ttlSeconds = ZarnJSON::requireWholeNumber(object, "ttlSeconds");
    document.source = ZarnJSON::requireString(object, "source");
    document.providers = ZarnAICatalogCoding::requireRecordList<ZarnAIProviderSpec>(object, "providers");
    document.models = ZarnAICatalogCoding::requireRecordList<ZarnAIModelSpec>(object, "models");
    return document;
}

nlohmann::json ZarnAIModelCatalogDocument::toJSON() const {
    return {{"schemaVersion", schemaVersion},
            {"catalogVersion", catalogVersion},
            {"updatedAt", updatedAt},
            {"ttlSeconds", ttlSeconds},
            {"source", source},
            {"providers", ZarnAICatalogCoding::encodeList(providers)},
            {"models", ZarnAICatalogCoding::encodeList(models)}};
}
