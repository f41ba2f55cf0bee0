/*
 * Holds a speed tier and seven optional whole-number estimates, where an empty optional keeps "not
 * stated" apart from a real zero.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnAICatalogCoding.hpp"

// A catalog model's speed and quality estimates; the scores are on the catalog's scale.
struct ZarnAIModelPerformance {
    std::string speedTier;
    std::optional<std::int64_t> tokensPerSecEstimate;
    std::optional<std::int64_t> ttftMsEstimate;
    std::optional<std::int64_t> qualityScore;
    std::optional<std::int64_t> codingScore;
    std::optional<std::int64_t> agenticScore;
    std::optional<std::int64_t> visionScore;
    std::optional<std::int64_t> reasoningScore;

    static ZarnAIModelPerformance fromJSON(const nlohmann::json& object);
    nlohmann::json toJSON() const;

    // The tuple holds references to the members, so it must not outlive the object. A new member
    // has to be added here and in both JSON methods.
    auto fields() const {
        return std::tie(speedTier, tokensPerSecEstimate, ttftMsEstimate, qualityScore, codingScore, agenticScore,
                        visionScore, reasoningScore);
    }
    ZARN_AI_CATALOG_EQUALITY(ZarnAIModelPerformance)
};
ZARN_AI_CATALOG_HASH(ZarnAIModelPerformance)
