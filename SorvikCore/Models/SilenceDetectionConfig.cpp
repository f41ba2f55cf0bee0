/*
 * Creates the silence scan settings and converts them to and from JSON. The constructor limits
 * values, whereas fromJSON uses stored to keep a project's numbers as they are, even outside those
 * limits.
 */
#include "SorvikCore/Models/SilenceDetectionConfig.hpp"

#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include "SorvikCore/Models/SorvikClamping.hpp"

// Each value is limited on its own, with no check between them: a threshold of -80 becomes -72
// whatever the durations are.
SilenceDetectionConfig::SilenceDetectionConfig(double thresholdDB, double minSilenceDuration, double speechPadding,
                                               double retainedGap)
    : thresholdDB(clampedToRange(thresholdDB, -72, -12)),
      minSilenceDuration(clampedToRange(minSilenceDuration, 0.1, 5)),
      speechPadding(clampedToRange(speechPadding, 0, 0.5)),
      retainedGap(clampedToRange(retainedGap, 0, 1)) {}

SilenceDetectionConfig SilenceDetectionConfig::stored(double thresholdDB, double minSilenceDuration,
                                                      double speechPadding, double retainedGap) {
    // These four numbers only satisfy the constructor, as there is no default one. All are
    // replaced below by plain assignment, which skips the limits.
    SilenceDetectionConfig config(-42, 0.45, 0.1, 0.08);
    config.thresholdDB = thresholdDB;
    config.minSilenceDuration = minSilenceDuration;
    config.speechPadding = speechPadding;
    config.retainedGap = retainedGap;
    return config;
}

nlohmann::json SilenceDetectionConfig::toJSON() const {
    return {{"thresholdDB", thresholdDB},
            {"minSilenceDuration", minSilenceDuration},
            {"speechPadding", speechPadding},
            {"retainedGap", retainedGap}};
}

SilenceDetectionConfig SilenceDetectionConfig::fromJSON(const nlohmann::json& object) {
    // Four doubles in a row: the order must match the parameters of stored, as the compiler cannot
    // notice a swap.
    return stored(ZarnJSON::requireNumber(object, "thresholdDB"), ZarnJSON::requireNumber(object, "minSilenceDuration"),
                  ZarnJSON::requireNumber(object, "speechPadding"), ZarnJSON::requireNumber(object, "retainedGap"));
}
