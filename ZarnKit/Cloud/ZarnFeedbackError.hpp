/*
 * Declares the error that feedback submission throws, for input refused before sending as well as
 * for network and server failures. Callers branch on kind() and show errorDescription(); the
 * constructor is private, so the factories keep each kind paired with its proper detail.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Platform/ZarnError.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class ZarnFeedbackError : public ZarnError {
public:
    enum class Kind { tooManyScreenshots, screenshotTooLarge, serverRejected, networkFailure, invalidEndpoint,
                      invalidEmail, messageTooShort };

    static ZarnFeedbackError tooManyScreenshots(std::int64_t max);
    static ZarnFeedbackError screenshotTooLarge(std::int64_t maxMB);
    static ZarnFeedbackError serverRejected(std::string text);
    static ZarnFeedbackError networkFailure(std::string detail);
    static ZarnFeedbackError invalidEndpoint();
    static ZarnFeedbackError invalidEmail();
    static ZarnFeedbackError messageTooShort();

    Kind kind() const noexcept { return kind_; }
    // The limit for tooManyScreenshots (a count) and screenshotTooLarge (megabytes); 0 for the
    // other kinds.
    std::int64_t number() const noexcept { return number_; }
    // The server's message or the transport's detail.
    const std::string& text() const noexcept { return text_; }

    // The default argument is evaluated at each call, so the language is the current one.
    std::string errorDescription(ZarnLanguage language = ZarnLanguage::current()) const;

    // The maker's web site as the network failure names it, whatever address was used.
    static constexpr std::string_view makerHostName = "tindralux.com";

private:
    ZarnFeedbackError(Kind kind, std::int64_t number, std::string text);

    Kind kind_;
    std::int64_t number_ = 0;
    std::string text_;
};
