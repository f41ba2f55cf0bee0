/*
 * Turns the gateway's JSON reply into a typed list, handing each provider entry to
 * ZarnGatewayAIProvider; a throw from a nested decoder ends the whole decode, so no partial list
 * comes back.
 */
#include "ZarnKit/Cloud/ZarnGatewayAIModelsResponse.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

ZarnGatewayAIModelsResponse ZarnGatewayAIModelsResponse::decode(const nlohmann::json& object) {
    using namespace ZarnJSON;
    ZarnGatewayAIModelsResponse response;
    response.creditUnitMicros = requireWholeNumber(object, "credit_unit_micros");
    for (const auto& entry : requireArray(object, "providers")) {
        response.providers.push_back(ZarnGatewayAIProvider::decode(entry));
    }
    response.aliases = ZarnGatewayAIProvider::stringList(object, "aliases");
    return response;
}
