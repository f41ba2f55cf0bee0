#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnAIBillingBalance.hpp"
#include "ZarnKit/Cloud/ZarnAIClientError.hpp"
#include "ZarnKit/Cloud/ZarnAIConfig.hpp"
#include "ZarnKit/Cloud/ZarnAIStream.hpp"

class ZarnCreditsAccountManager;
class ZarnCreditsAccountStore;

// Sends one chat turn (a system and a user prompt) to the back-end of a ZarnAIConfig and answers
// the reply, whole or streamed. The credits gateway's replies carry the wallet balance: it goes
// to `onBillingUpdate` when given (called on the request's thread), else to the shared account
// store on the main executor.
//
// A value with no state of its own; copies may be used from several threads at once. complete()
// blocks its thread: run it away from the main thread.
class ZarnAIClient {
public:
    using BillingUpdate = std::function<void(const ZarnAIBillingBalance& balance)>;

    static constexpr std::size_t maxReplyBytes = 8 * 1024 * 1024;
    static constexpr std::size_t maxStreamErrorBytes = 8192;
    static constexpr std::size_t maxErrorMessageCharacters = 300;
    static constexpr std::chrono::seconds wholeReplyTimeout{90};
    static constexpr std::chrono::seconds streamTimeout{180};

    // A session of nullptr is libcurl's shared one; an account store of nullptr the shared one.
    ZarnAIClient(std::shared_ptr<ZarnHttpSession> session, std::shared_ptr<ZarnCreditsAccountManager> accountManager,
                 BillingUpdate onBillingUpdate = {}, std::shared_ptr<ZarnCreditsAccountStore> accountStore = nullptr);

    // Throws ZarnAIClientError, ZarnHttpTransportError (unchanged) or ZarnJSONError (a prompt
    // that cannot be written as JSON).
    std::string complete(std::string_view systemPrompt, std::string_view userPrompt, const ZarnAIConfig& config,
                         const std::optional<std::string>& apiKey) const;
    // Returns at once; the request runs on the stream's thread and any failure ends the stream.
    ZarnAIStream completeStreaming(std::string systemPrompt, std::string userPrompt, ZarnAIConfig config,
                                   std::optional<std::string> apiKey) const;

    static ZarnAIClientError parseHTTPError(long statusCode, std::string_view data);
    // The body's "tindralux_billing" first, then the reply's headers, each part on its own.
    static ZarnAIBillingBalance extractBillingBalance(const ZarnHttpHeaders* headers, const nlohmann::json* object);

    // The headers that authenticate a request to the config's endpoint; shared with the agent
    // engine. The endpoint must be an http(s) address (invalidEndpoint), checked before any key.
    // The saved account token goes only to the gateway's own origin, and no credential goes over
    // plain http except to this machine.
    static ZarnHttpHeaders credentialHeaders(const ZarnAIConfig& config, const std::optional<std::string>& apiKey,
                                             ZarnCreditsAccountManager& accountManager);

    // A JSON number, or text that holds one once trimmed; finite only.
    static std::optional<double> parseFiniteDouble(const nlohmann::json& value);
    static std::optional<std::string> extractNonStreamingContent(const nlohmann::json& object);
    static std::optional<std::string> extractOllamaStreamDelta(const nlohmann::json& object);
    static std::optional<std::string> extractOpenAIStreamDelta(const nlohmann::json& object);

    ZarnHttpRequest buildRequest(std::string_view systemPrompt, std::string_view userPrompt,
                                 const ZarnAIConfig& config, const std::optional<std::string>& apiKey,
                                 bool stream) const;

private:
    void notifyBillingUpdate(const ZarnAIBillingBalance& balance) const;

    std::shared_ptr<ZarnHttpSession> session_;
    std::shared_ptr<ZarnCreditsAccountManager> accountManager_;
    BillingUpdate onBillingUpdate_;
    std::shared_ptr<ZarnCreditsAccountStore> accountStore_;
};
