#pragma once

#include <optional>
#include <string>

#include "Platform/ZarnError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The error of every sender of chat requests in the kit. Its text follows the language and the
// distribution channel at the moment it is asked for.
class ZarnAIClientError : public ZarnError {
public:
    enum class Kind { appBudgetExceeded, insufficientCredits, httpError, invalidEndpoint, missingAPIKey, emptyResponse };

    static ZarnAIClientError appBudgetExceeded(std::optional<std::string> app, std::optional<std::string> detail);
    static ZarnAIClientError insufficientCredits(std::optional<std::string> detail);
    static ZarnAIClientError httpError(int statusCode, std::string message);
    static ZarnAIClientError invalidEndpoint();
    static ZarnAIClientError missingAPIKey();
    static ZarnAIClientError emptyResponse();

    Kind kind() const noexcept { return kind_; }
    const std::optional<std::string>& app() const noexcept { return app_; }
    // The detail (budget and credit errors) or the message (HTTP errors).
    const std::optional<std::string>& detail() const noexcept { return detail_; }
    int statusCode() const noexcept { return statusCode_; }

    std::string localizedDescription(ZarnLanguage language) const;
    std::string errorDescription() const { return localizedDescription(ZarnLanguage::current()); }

    bool operator==(const ZarnAIClientError& other) const {
        return kind_ == other.kind_ && app_ == other.app_ && detail_ == other.detail_ &&
               statusCode_ == other.statusCode_;
    }

private:
    ZarnAIClientError(Kind kind, std::optional<std::string> app, std::optional<std::string> detail, int statusCode);

    Kind kind_;
    std::optional<std::string> app_;
    std::optional<std::string> detail_;
    int statusCode_ = 0;
};
