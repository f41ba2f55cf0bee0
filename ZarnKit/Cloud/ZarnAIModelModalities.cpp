/*
 * Converts a model's input and output kinds between JSON and two text lists, using the same keys
 * both ways.
 */
#include "ZarnKit/Cloud/ZarnAIModelModalities.hpp"

ZarnAIModelModalities ZarnAIModelModalities::fromJSON(const nlohmann::json& object) {
    return {ZarnAICatalogCoding::requireTextList(object, "input"),
            ZarnAICatalogCoding::requireTextList(object, "output")};
}

nlohmann::json ZarnAIModelModalities::toJSON() const { return {{"input", input}, {"output", output}}; }
