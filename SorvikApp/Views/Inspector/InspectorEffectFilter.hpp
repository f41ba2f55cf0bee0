#pragma once

#include <string>
#include <vector>

#include "SorvikCore/Models/AUv3EffectInfo.hpp"

// Which installed effects the effects tab lists for a filter text, in the installed order.
// A query that is empty once blanks (spaces and tabs) are trimmed from its ends lets every
// effect pass; otherwise an effect passes when its name, or else its manufacturer's name,
// contains the query as typed (blanks included), ignoring case. Case folding is the same in
// every interface language, so a Turkish "i" matches "I" as it does in English.
namespace InspectorEffectFilter {

bool passes(const AUv3EffectInfo& effect, const std::string& query);
std::vector<AUv3EffectInfo> filtered(const std::vector<AUv3EffectInfo>& effects, const std::string& query);

} // namespace InspectorEffectFilter
