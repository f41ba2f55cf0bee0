// The AI model catalog as the catalog server or the cache holds it: whatever decodes must
// answer its queries and survive an encode and decode unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnAIModelCatalogDocument.hpp"
#include "ZarnKit/Cloud/ZarnAIModelRegistry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ZarnAIModelCatalogDocument document;
    try {
        document = ZarnAIModelCatalogDocument::decode(bytes);
    } catch (const ZarnJSONError&) {
        return 0;
    }
    ZarnAIModelRegistry::isAcceptable(document);
    for (const auto& model : document.models) {
        document.model(model.id);
        model.ramFit(16);
        if (model.pricing) model.pricing->isFree();
        document.provider(model.providerId);
    }
    document.filteredModels("openai", "local", "chat", true, true);

    std::string encoded;
    try {
        encoded = ZarnJSON::pretty(document.toJSON());
    } catch (const ZarnJSONError&) {
        return 0;  // a number the JSON reader took as infinite cannot be written back
    }
    if (!(ZarnAIModelCatalogDocument::decode(encoded) == document)) __builtin_trap();
    return 0;
}
