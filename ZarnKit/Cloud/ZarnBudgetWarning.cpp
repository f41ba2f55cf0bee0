/*
 * Decodes a spending warning and derives its identity and urgency from its fields.
 */
#include "ZarnKit/Cloud/ZarnBudgetWarning.hpp"

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

// Built from content alone, so warnings equal in all four fields share an id, as do an absent and
// an empty app.
std::string ZarnBudgetWarning::id() const { return kind + "|" + severity + "|" + app.value_or("") + "|" + message; }

bool ZarnBudgetWarning::isCritical() const { return ZarnUnicodeText::lowercased(severity) == "critical"; }

ZarnBudgetWarning ZarnBudgetWarning::decode(const nlohmann::json& object) {
    using namespace ZarnJSON;
    ZarnBudgetWarning warning;
    warning.kind = requireString(object, "kind");
    warning.severity = requireString(object, "severity");
    warning.app = optionalString(object, "app");
    warning.message = requireString(object, "message");
    return warning;
}
