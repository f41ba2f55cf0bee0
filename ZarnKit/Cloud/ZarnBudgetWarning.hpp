#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

// A warning the gateway raises about spending.
struct ZarnBudgetWarning {
    std::string kind;
    std::string severity;
    std::optional<std::string> app;
    std::string message;

    // "kind|severity|app|message", an absent app as empty.
    std::string id() const;
    // The severity, lower-cased, is "critical".
    bool isCritical() const;

    // "kind", "severity" and "message" required, "app" optional. Throws ZarnJSONError.
    static ZarnBudgetWarning decode(const nlohmann::json& object);

    bool operator==(const ZarnBudgetWarning&) const = default;
};
