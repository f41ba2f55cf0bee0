/*
 * Builds JSON values for an AI model catalog: provider entries, model entries and the document
 * that holds both. Each call returns a fresh value, so a test can overwrite or erase a single key
 * without touching another test's data. The defaults fit together: a model names the provider
 * "openai", and a document built without providers receives exactly that one. An id passed in also
 * feeds the derived names, which keeps several entries in one document apart.
 */
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace sorvik::test {

// The smallest complete entries of the AI model catalog, to be changed by the cases.
inline nlohmann::json catalogProviderJSON(const std::string& id, const std::string& deployment = "cloud",
                                          const std::string& baseURL = "https://api.example.com") {
    // nlohmann reads a brace list as an object when each element is a pair starting with a string,
    // so these pairs become keys and values. The id "openai" gives the name "openai name".
    return {{"id", id},
            {"name", id + " name"},
            {"shortName", id},
            {"deployment", deployment},
            {"apiFormat", "openai-compatible"},
            {"defaultBaseUrl", baseURL},
            {"chatPath", "/v1/chat/completions"},
            {"modelsPath", "/v1/models"},
            {"authType", "bearer"},
            {"authHeader", "Authorization"},
            {"requiresApiKey", true},
            {"apiKeyPrefix", "sk-"},
            {"website", "https://example.com"},
            {"apiKeyUrl", "https://example.com/keys"},
            {"docsUrl", "https://example.com/docs"},
            {"status", "active"},
            {"accentColor", "#123456"},
            {"sortOrder", 1},
            {"description", {{"tr", "Açıklama"}, {"en", "Description"}}}};
}

// The provider id and deployment are plain strings that are not checked against a provider entry.
// A test that changes one here has to pass a matching value to catalogProviderJSON itself if the
// two should agree.
inline nlohmann::json catalogModelJSON(const std::string& id, const std::string& providerId = "openai",
                                       const std::string& deployment = "cloud") {
    // Each flag is present and false, so a case can switch on a single capability and know that
    // the others are off.
    nlohmann::json capabilities = nlohmann::json::object();
    for (const char* flag : {"toolCalling", "parallelToolCalling", "vision", "reasoning", "structuredOutputs",
                             "jsonMode", "streaming", "systemPrompt", "promptCaching", "webSearch", "computerUse",
                             "codeExecution", "pdfInput", "audioInput", "audioOutput"}) {
        capabilities[flag] = false;
    }
    // A one-element list such as {"text"} becomes an array with one string. Empty lists are
    // spelled json::array() because empty braces would not produce an array. The token limits are
    // kept in order: 2048 by default, 16384 at most, within a context of 128000.
    return {{"id", id},
            {"providerId", providerId},
            {"apiModelId", id},
            {"aliases", nlohmann::json::array()},
            {"displayName", id + " display"},
            {"family", "family"},
            {"vendor", "vendor"},
            {"tier", "small"},
            {"deployment", deployment},
            {"status", "active"},
            {"contextWindow", 128000},
            {"maxOutputTokens", 16384},
            {"defaultMaxOutputTokens", 2048},
            {"defaultTemperature", 0.7},
            {"supportsTemperature", true},
            {"usesMaxCompletionTokens", false},
            {"modalities", {{"input", {"text"}}, {"output", {"text"}}}},
            {"capabilities", capabilities},
            {"reasoningEffortLevels", nlohmann::json::array()},
            {"recommendedFor", {"chat"}},
            {"tags", nlohmann::json::array()},
            {"sortOrder", 0},
            {"summary", {{"tr", "Özet"}, {"en", "Summary"}}},
            {"strengths", {{"tr", {"Hızlı"}}, {"en", {"Fast"}}}},
            {"limitations", {{"tr", nlohmann::json::array()}, {"en", nlohmann::json::array()}}}};
}

// Takes both lists by value and moves them into the result, so a caller may hand over temporaries
// or keep its own copy. The default lifetime of 21600 seconds is six hours.
inline nlohmann::json catalogDocumentJSON(nlohmann::json models, nlohmann::json providers = nullptr,
                                          const std::string& version = "test-1", long long ttlSeconds = 21600) {
    // The default nullptr turns into JSON null and means that no providers were given. An
    // explicitly empty array is not null and stays empty, which allows a document without
    // providers.
    if (providers.is_null()) providers = nlohmann::json::array({catalogProviderJSON("openai")});
    return {{"schemaVersion", 1},
            {"catalogVersion", version},
            {"updatedAt", "2026-12-20T09:00:00Z"},
            {"ttlSeconds", ttlSeconds},
            {"source", "test"},
            {"providers", std::move(providers)},
            {"models", std::move(models)}};
}

} // namespace sorvik::test
