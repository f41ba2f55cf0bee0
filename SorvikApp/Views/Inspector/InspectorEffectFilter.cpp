/*
 * Tests each effect against the query with passes and copies the matches in turn, so the given
 * list stays unchanged.
 */
#include "SorvikApp/Views/Inspector/InspectorEffectFilter.hpp"

#include <QString>

namespace InspectorEffectFilter {

namespace {

// An empty string has no other character to find either, so it counts as blank too. A line break
// does not.
bool isBlankOnly(const std::string& query) {
    return query.find_first_not_of(" \t") == std::string::npos;
}

bool containsIgnoringCase(const std::string& text, const QString& query) {
    return QString::fromStdString(text).contains(query, Qt::CaseInsensitive);
}

} // namespace

bool passes(const AUv3EffectInfo& effect, const std::string& query) {
    // Leaves before the query is converted, as there is nothing to compare.
    if (isBlankOnly(query)) return true;
    const QString typed = QString::fromStdString(query);
    return containsIgnoringCase(effect.name, typed) || containsIgnoringCase(effect.manufacturerName, typed);
}

std::vector<AUv3EffectInfo> filtered(const std::vector<AUv3EffectInfo>& effects, const std::string& query) {
    std::vector<AUv3EffectInfo> result;
    for (const AUv3EffectInfo& effect : effects)
        if (passes(effect, query)) result.push_back(effect);
    return result;
}

} // namespace InspectorEffectFilter
