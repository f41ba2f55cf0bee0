// Replies of local model servers: the first byte picks Ollama's tag list or LM Studio's model
// list, the rest is the body, matched against a small catalog.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZarnKit/Cloud/ZarnAIModelRegistry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const ZarnAIModelCatalogDocument catalog = [] {
        ZarnAIModelCatalogDocument document = ZarnAIModelRegistry::emptyFallbackDocument();
        ZarnAIModelSpec model;
        model.id = "ollama/llama3.2";
        model.apiModelId = "llama3.2";
        model.aliases = {"llama3.2:latest", "gemma-2-9b-it"};
        document.models.push_back(model);
        return document;
    }();
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto found = data[0] % 2 == 0 ? ZarnAIModelRegistry::parseOllamaTags(body, catalog)
                                        : ZarnAIModelRegistry::parseLMStudioModels(body, catalog);
    for (const auto& model : found) {
        if (model.apiModelId.empty() || model.id.size() <= model.apiModelId.size()) __builtin_trap();
    }
    return 0;
}
