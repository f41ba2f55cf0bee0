#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/ZarnError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The cloud account's error. Its text follows the interface language and the
// distribution channel at the moment it is asked for.
class ZarnCreditsError : public ZarnError {
public:
    enum class Kind { insufficientCredits, serverError, signInFailed, invalidGatewayURL, notSignedIn, unauthorized,
                      signInTimedOut, signInCancelled };

    static ZarnCreditsError insufficientCredits(std::optional<std::int64_t> availableMicros = std::nullopt);
    static ZarnCreditsError serverError(int status, std::string message);
    static ZarnCreditsError signInFailed(std::string message);
    static ZarnCreditsError invalidGatewayURL();
    static ZarnCreditsError notSignedIn();
    static ZarnCreditsError unauthorized();
    static ZarnCreditsError signInTimedOut();
    static ZarnCreditsError signInCancelled();

    Kind kind() const noexcept { return kind_; }
    // serverError only.
    int status() const noexcept { return status_; }
    // The server's message (serverError) or the text to show (signInFailed).
    const std::string& message() const noexcept { return message_; }
    // insufficientCredits only.
    std::optional<std::int64_t> availableMicros() const noexcept { return availableMicros_; }

    // Outside text as an error may show it: UTF-8 only (else empty), and cut
    // to maxShownCharacters characters plus "…", so a gateway's error page or
    // a portal's description cannot flood a message.
    static std::string shownText(std::string_view text);
    static constexpr std::size_t maxShownCharacters = 300;

    std::string errorDescription() const { return errorDescription(ZarnLanguage::current()); }
    std::string errorDescription(ZarnLanguage language) const;

    bool operator==(const ZarnCreditsError& other) const {
        return kind_ == other.kind_ && status_ == other.status_ && message_ == other.message_ &&
               availableMicros_ == other.availableMicros_;
    }

private:
    ZarnCreditsError(Kind kind, int status, std::string message, std::optional<std::int64_t> availableMicros);

    Kind kind_;
    int status_ = 0;
    std::string message_;
    std::optional<std::int64_t> availableMicros_;
};
