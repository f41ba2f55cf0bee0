/*
 * Holds a model's capability flags as plain bools, with JSON conversion and a tuple view of them.
 */
#pragma once

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"

// The fifteen capability flags of a catalog model; all required.
struct ZarnAIModelCapabilities {
    // The false defaults matter for a record built in code; fromJSON overwrites all of them or
    // fails.
    bool toolCalling = false;
    bool parallelToolCalling = false;
    bool vision = false;
    bool reasoning = false;
    bool structuredOutputs = false;
    bool jsonMode = false;
    bool streaming = false;
    bool systemPrompt = false;
    bool promptCaching = false;
    bool webSearch = false;
    bool computerUse = false;
    bool codeExecution = false;
    bool pdfInput = false;
    bool audioInput = false;
    bool audioOutput = false;

    static ZarnAIModelCapabilities fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    auto fields() const {
        // References in declaration order; a flag left out here would go unseen by code that works
        // through fields().
        return std::tie(toolCalling, parallelToolCalling, vision, reasoning, structuredOutputs, jsonMode, streaming,
                        systemPrompt, promptCaching, webSearch, computerUse, codeExecution, pdfInput, audioInput,
                        audioOutput);
    }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIModelCapabilities)
};
ZARN_AI_CATALOG_HASH(ZarnAIModelCapabilities)
