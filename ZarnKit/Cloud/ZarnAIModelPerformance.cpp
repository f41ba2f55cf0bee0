/*
 * Converts speed and quality estimates between catalog JSON and the struct. Reading demands a
 * speedTier and takes seven whole numbers as optional; writing starts from the tier and hands each
 * number to putOptional. Both directions must use the same keys, or a value written to the cache
 * would be lost on the next read.
 */
#include "ZarnKit/Cloud/ZarnAIModelPerformance.hpp"

using ZarnAICatalogCoding::putOptional;
using ZarnJSON::optionalWholeNumber;

ZarnAIModelPerformance ZarnAIModelPerformance::fromJSON(const nlohmann::json& object) {
    ZarnAIModelPerformance performance;
    performance.speedTier = ZarnJSON::requireString(object, "speedTier");
    performance.tokensPerSecEstimate = optionalWholeNumber(object, "tokensPerSecEstimate");
    performance.ttftMsEstimate = optionalWholeNumber(object, "ttftMsEstimate");
    performance.qualityScore = optionalWholeNumber(object, "qualityScore");
    performance.codingScore = optionalWholeNumber(object, "codingScore");
    performance.agenticScore = optionalWholeNumber(object, "agenticScore");
    performance.visionScore = optionalWholeNumber(object, "visionScore");
    performance.reasoningScore = optionalWholeNumber(object, "reasoningScore");
    return performance;
}

nlohmann::json ZarnAIModelPerformance::toJSON() const {
    // The tier goes in directly because it is a plain string that fromJSON requires again.
    nlohmann::json object = {{"speedTier", speedTier}};
    putOptional(object, "tokensPerSecEstimate", tokensPerSecEstimate);
    putOptional(object, "ttftMsEstimate", ttftMsEstimate);
    putOptional(object, "qualityScore", qualityScore);
    putOptional(object, "codingScore", codingScore);
    putOptional(object, "agenticScore", agenticScore);
    putOptional(object, "visionScore", visionScore);
    putOptional(object, "reasoningScore", reasoningScore);
    return object;
}
