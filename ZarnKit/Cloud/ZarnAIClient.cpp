/*
 * Builds a chat request for the configured provider, sends it, and pulls the reply text, the
 * wallet balance or an error out of what comes back. Both complete() and completeStreaming() start
 * in buildRequest(), which gets its credentials from credentialHeaders(). The whole reply is
 * parsed here in one go, while streamed bytes go through a ZarnAIStreamParser that yields text as
 * it arrives. Failed statuses from either path end in parseHTTPError(). The JSON helpers answer a
 * missing or wrongly typed value with null or nullopt, so the extractors can try one reply shape
 * after another without throwing.
 */
#include "ZarnKit/Cloud/ZarnAIClient.hpp"

#include <charconv>
#include <cmath>

#include "Platform/Http/ZarnURL.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnAIStreamParser.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

using ZarnUnicodeText::trimmed;

namespace {

// The result points into the object passed in, so it is good only while that object lives
// unchanged. A value that is no object, such as the null left by a failed parse, gives nullptr.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* textMember(const nlohmann::json& object, std::string_view key) {
    const auto* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const nlohmann::json* objectMember(const nlohmann::json& object, std::string_view key) {
    const auto* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// "choices" as a non-empty array of objects: its first element.
const nlohmann::json* firstChoice(const nlohmann::json& object) {
    const auto* choices = member(object, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return nullptr;
    // One element that is no object rejects the whole array, even when the first is well formed:
    // [{...}, 3] gives nullptr.
    for (const auto& choice : *choices) {
        if (!choice.is_object()) return nullptr;
    }
    return &choices->front();
}

// The "text" strings of an array of part objects, joined; nothing when it is no such array.
std::optional<std::string> joinedParts(const nlohmann::json& content, std::string_view separator) {
    if (!content.is_array()) return std::nullopt;
    for (const auto& part : content) {
        if (!part.is_object()) return std::nullopt;
    }
    // Parts without a text add neither text nor separator: "a", an image part and "b" joined by
    // "\n" give "a\nb". An empty array gives an empty string, not nullopt, so callers test for
    // both.
    std::string joined;
    bool first = true;
    for (const auto& part : content) {
        if (const auto* text = textMember(part, "text")) {
            if (!first) joined += separator;
            joined += *text;
            first = false;
        }
    }
    return joined;
}

// Only the names in the reply are lowercased, so lowerName must already be lowercase to match. The
// first match wins when a header repeats.
std::optional<std::string> headerValue(const ZarnHttpHeaders& headers, std::string_view lowerName) {
    for (const auto& [name, value] : headers) {
        if (ZarnUnicodeText::lowercased(name) == lowerName) return value;
    }
    return std::nullopt;
}

bool isWebAddress(std::string_view text) {
    const auto url = ZarnURL::parse(text);
    return url && (url->scheme == "http" || url->scheme == "https");
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    return std::string(ZarnGraphemeText(text).prefix(count));
}

bool isSuccess(long status) { return status >= 200 && status <= 299; }

} // namespace

// The shared session is not owned here: its pointer gets a deleter that does nothing, so the last
// copy of the client does not destroy it.
ZarnAIClient::ZarnAIClient(std::shared_ptr<ZarnHttpSession> session,
                           std::shared_ptr<ZarnCreditsAccountManager> accountManager, BillingUpdate onBillingUpdate,
                           std::shared_ptr<ZarnCreditsAccountStore> accountStore)
    : session_(session ? std::move(session)
                       : std::shared_ptr<ZarnHttpSession>(&ZarnCurlHttpSession::shared(), [](ZarnHttpSession*) {})),
      accountManager_(std::move(accountManager)),
      onBillingUpdate_(std::move(onBillingUpdate)),
      accountStore_(std::move(accountStore)) {}

// Works in three steps: check the address, choose the bearer for the provider, then check the
// transport before the bearer goes into a header. Each failed step throws, so no partial header
// list is returned.
ZarnHttpHeaders ZarnAIClient::credentialHeaders(const ZarnAIConfig& config, const std::optional<std::string>& apiKey,
                                                ZarnCreditsAccountManager& accountManager) {
    if (!isWebAddress(config.endpointURL)) throw ZarnAIClientError::invalidEndpoint();
    const std::string key = apiKey ? trimmed(*apiKey) : std::string();
    std::string bearer;
    ZarnHttpHeaders headers;
    switch (config.provider.value()) {
    // A local Ollama gets no credential, even if a key was passed, and leaves before the transport
    // check below, so its endpoint may use plain http on another host.
    case ZarnAIProvider::Case::ollamaLocal: return headers;
    case ZarnAIProvider::Case::openAI:
        if (key.empty()) throw ZarnAIClientError::missingAPIKey();
        bearer = key;
        break;
    case ZarnAIProvider::Case::tindraluxCredits:
        // A key given by the caller wins, and the saved token is then not read at all. A key of
        // blanks only is empty after trimming and counts as none.
        if (!key.empty()) {
            bearer = key;
        } else {
            // The account token belongs to the gateway: another origin never sees it.
            if (!ZarnURL::sameOrigin(config.endpointURL, accountManager.gatewayURL())) {
                throw ZarnAIClientError::missingAPIKey();
            }
            auto token = accountManager.savedToken();
            if (!token || token->empty()) throw ZarnAIClientError::missingAPIKey();
            bearer = *token;
        }
        break;
    }
    // This must stay ahead of the Authorization header: every path that gets here carries a
    // bearer, which may leave over plain http only to this machine.
    if (!ZarnURL::isSecureOrLoopback(config.endpointURL)) throw ZarnAIClientError::invalidEndpoint();
    headers.emplace_back("Authorization", "Bearer " + bearer);
    if (config.provider == ZarnAIProvider::tindraluxCredits) {
        headers.emplace_back(std::string(ZarnCreditsAccountManager::appHeaderName),
                             ZarnCreditsAccountManager::currentAppHeader());
    }
    return headers;
}

ZarnHttpRequest ZarnAIClient::buildRequest(std::string_view systemPrompt, std::string_view userPrompt,
                                           const ZarnAIConfig& config, const std::optional<std::string>& apiKey,
                                           bool stream) const {
    ZarnHttpRequest request;
    // The credentials come first, so a bad endpoint or a missing key throws before a body is
    // built.
    request.headers = credentialHeaders(config, apiKey, *accountManager_);
    request.method = "POST";
    request.url = config.endpointURL;
    request.timeout = stream ? streamTimeout : wholeReplyTimeout;
    request.headers.insert(request.headers.begin(), {"Content-Type", "application/json"});
    const bool isOllama = config.provider == ZarnAIProvider::ollamaLocal;
    if (stream && !isOllama) request.headers.emplace_back("Accept", "text/event-stream");

    nlohmann::json body = {{"model", config.model},
                           {"messages", nlohmann::json::array({{{"role", "system"}, {"content", systemPrompt}},
                                                               {{"role", "user"}, {"content", userPrompt}}})}};
    // Ollama streams unless told not to, so a whole reply needs an explicit false. The other
    // providers get the key only when streaming.
    if (stream) {
        body["stream"] = true;
    } else if (isOllama) {
        body["stream"] = false;
    }
    request.body = ZarnJSON::compact(body);
    return request;
}

std::string ZarnAIClient::complete(std::string_view systemPrompt, std::string_view userPrompt,
                                   const ZarnAIConfig& config, const std::optional<std::string>& apiKey) const {
    auto request = buildRequest(systemPrompt, userPrompt, config, apiKey, false);
    request.maxResponseBytes = maxReplyBytes;
    const auto response = session_->send(request);
    // A status of 0 means that no reply arrived, so there is no error body to read.
    if (response.statusCode == 0) throw ZarnAIClientError::emptyResponse();
    if (!isSuccess(response.statusCode)) throw parseHTTPError(response.statusCode, response.body);

    std::optional<nlohmann::json> object;
    // A body that is not JSON is no failure yet: the object stays empty, and the headers may still
    // hold a balance.
    try {
        auto parsed = ZarnJSON::parse(response.body);
        if (parsed.is_object()) object = std::move(parsed);
    } catch (const ZarnJSONError&) {
    }
    if (config.provider == ZarnAIProvider::tindraluxCredits) {
        // The balance is passed on before the content is looked for, so it is delivered even when
        // the reply holds no usable text and the call ends in emptyResponse.
        const auto balance = extractBillingBalance(&response.headers, object ? &*object : nullptr);
        if (!balance.isEmpty()) notifyBillingUpdate(balance);
    }
    if (object) {
        // Content that is present but empty is returned as an empty string; only a reply with no
        // recognized content throws.
        if (auto content = extractNonStreamingContent(*object)) return *content;
    }
    throw ZarnAIClientError::emptyResponse();
}

ZarnAIStream ZarnAIClient::completeStreaming(std::string systemPrompt, std::string userPrompt, ZarnAIConfig config,
                                             std::optional<std::string> apiKey) const {
    // The stream's thread may outlive this client and the caller's arguments, so the work takes a
    // copy of the client, which shares its session and managers, and owns the prompts, config and
    // key.
    return ZarnAIStream([client = *this, systemPrompt = std::move(systemPrompt), userPrompt = std::move(userPrompt),
                         config = std::move(config), apiKey = std::move(apiKey)](
                            std::stop_token stop, const std::function<void(std::string)>& yield) {
        // Building the request in here turns a bad endpoint or a missing key into a failed stream
        // instead of an exception from completeStreaming().
        auto request = client.buildRequest(systemPrompt, userPrompt, config, apiKey, true);
        request.stopToken = stop;
        const bool credits = config.provider == ZarnAIProvider::tindraluxCredits;
        ZarnAIStreamParser parser(config.provider == ZarnAIProvider::ollamaLocal
                                      ? ZarnAIStreamParser::Format::ollamaLines
                                      : ZarnAIStreamParser::Format::serverSentEvents,
                                  credits);
        // The handlers write to these locals by reference, and the code after stream() reads what
        // they left, so the handlers must not be used once this function has returned.
        long status = 0;
        std::string errorBody;
        ZarnHttpStreamHandlers handlers;
        handlers.onHead = [&](long statusCode, const ZarnHttpHeaders& headers) {
            status = statusCode;
            // Only the headers are known at this point, hence the null body. The balance waits in
            // the parser until the stream has finished.
            if (isSuccess(status) && credits) parser.balance() = extractBillingBalance(&headers, nullptr);
            return true;
        };
        handlers.onBody = [&](std::string_view bytes) {
            if (stop.stop_requested()) return false;
            // The body of a failed reply is kept aside for the error and does not reach the
            // parser, so none of it is yielded as text.
            if (!isSuccess(status)) {
                // The buffer cannot pass the limit, so the subtraction does not wrap. With 8000 of
                // 8192 bytes held, a chunk of 500 adds 192, and the false below asks for no more.
                errorBody.append(bytes.substr(0, maxStreamErrorBytes - errorBody.size()));
                return errorBody.size() < maxStreamErrorBytes;
            }
            return parser.feed(bytes, yield);
        };
        client.session_->stream(request, handlers);
        // Cancellation is tested before the status: a request stopped before its reply began also
        // has status 0, and would otherwise end as an emptyResponse error.
        if (stop.stop_requested()) return;
        if (status == 0) throw ZarnAIClientError::emptyResponse();
        if (!isSuccess(status)) throw parseHTTPError(status, errorBody);
        // Called only after a complete, successful stream, since it may yield what the parser
        // still holds. That can take time or trigger a stop, so the stop is tested again before
        // the balance is reported.
        parser.finish(yield);
        if (stop.stop_requested()) return;
        if (credits && !parser.balance().isEmpty()) client.notifyBillingUpdate(parser.balance());
    });
}

void ZarnAIClient::notifyBillingUpdate(const ZarnAIBillingBalance& balance) const {
    if (onBillingUpdate_) {
        onBillingUpdate_(balance);
    } else {
        ZarnAIBillingBalance::deliverToAccountStore(balance, accountStore_);
    }
}

std::optional<double> ZarnAIClient::parseFiniteDouble(const nlohmann::json& value) {
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        std::string text = trimmed(value.get_ref<const std::string&>());
        // from_chars takes no "+", which a number may carry in front of its digits.
        if (!text.empty() && text.front() == '+') {
            text.erase(0, 1);
            // Without this test "+-5" would lose its plus and be read as -5.
            if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
        }
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be used up: "12.5" passes, while "12 USD", an empty text and an
        // out-of-range "1e999" give nullopt.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // from_chars also accepts "inf" and "nan", which get as far as this test.
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

ZarnAIBillingBalance ZarnAIClient::extractBillingBalance(const ZarnHttpHeaders* headers, const nlohmann::json* object) {
    ZarnAIBillingBalance balance;
    if (object) {
        if (const auto* billing = objectMember(*object, "tindralux_billing")) {
            if (const auto* usd = member(*billing, "available_usd")) balance.availableUSD = parseFiniteDouble(*usd);
            // The micros count only when the dollar amount is missing or unreadable: 2500000
            // becomes 2.5.
            if (!balance.availableUSD) {
                if (const auto* micros = member(*billing, "available_micros")) {
                    if (auto value = parseFiniteDouble(*micros)) balance.availableUSD = *value / 1'000'000.0;
                }
            }
            if (const auto* credits = member(*billing, "credits_available")) {
                balance.creditsAvailable = parseFiniteDouble(*credits);
            }
        }
    }
    // The headers fill only the parts the body left open, so the dollars may come from the body
    // and the credits from a header.
    if (headers) {
        if (!balance.availableUSD) {
            if (auto value = headerValue(*headers, "x-tindral-available-usd")) {
                // The header text is wrapped as a JSON string so that it goes through the same
                // trimming and number rules as the body.
                balance.availableUSD = parseFiniteDouble(nlohmann::json(*value));
            }
        }
        if (!balance.creditsAvailable) {
            if (auto value = headerValue(*headers, "x-tindral-credits-available")) {
                balance.creditsAvailable = parseFiniteDouble(nlohmann::json(*value));
            }
        }
    }
    return balance;
}

ZarnAIClientError ZarnAIClient::parseHTTPError(long statusCode, std::string_view data) {
    // Bytes that are not valid UTF-8 give an empty text, so they do not end up in an error
    // message.
    const std::string bodyText = ZarnUnicodeText::isValidUTF8(data) ? trimmed(data) : std::string();
    // Stays null when the body is not JSON; the lookups below then find nothing and bodyText is
    // what remains.
    nlohmann::json root;
    try {
        root = ZarnJSON::parse(data);
    } catch (const ZarnJSONError&) {
    }
    const nlohmann::json* errorObject = objectMember(root, "error");
    auto firstText = [](std::initializer_list<const std::string*> candidates) -> std::optional<std::string> {
        for (const auto* candidate : candidates) {
            if (candidate) return *candidate;
        }
        return std::nullopt;
    };
    const nlohmann::json empty = nlohmann::json::object();
    // With an empty object standing in, the lookups need no test for a missing "error" object. It
    // is a named local because inner refers to it.
    const nlohmann::json& inner = errorObject ? *errorObject : empty;
    // "error" may be the code itself, as in {"error": "x"}, or an object that holds a code or
    // type. The order sets the priority, and the first text present wins even if it is empty.
    const auto code = firstText({textMember(root, "error"), textMember(inner, "code"), textMember(inner, "type"),
                                 textMember(root, "code")});
    const auto message = firstText({textMember(root, "message"), textMember(inner, "message")});
    const auto app = firstText({textMember(root, "app"), textMember(inner, "app")});

    if (statusCode != 402) {
        // Takes the first that is not empty of message, code and raw body; if all are empty, the
        // error carries an empty message.
        std::string shown = message && !message->empty() ? *message : code && !code->empty() ? *code : bodyText;
        return ZarnAIClientError::httpError(static_cast<int>(statusCode),
                                            firstCharacters(shown, maxErrorMessageCharacters));
    }
    // The body is searched as well, so the marker is also found when the body is not JSON or holds
    // it under another key.
    const bool budget = (code && ZarnUnicodeText::lowercased(*code) == "app_budget_exceeded") ||
                        ZarnUnicodeText::lowercased(bodyText).find("app_budget_exceeded") != std::string::npos;
    if (budget) return ZarnAIClientError::appBudgetExceeded(app, message);
    return ZarnAIClientError::insufficientCredits(message);
}

// Tries the "choices" shape first, then a top-level "message", then "response". Text content ends
// the search even when empty, while a part list that joins to nothing lets it go on.
std::optional<std::string> ZarnAIClient::extractNonStreamingContent(const nlohmann::json& object) {
    if (const auto* choice = firstChoice(object)) {
        if (const auto* message = objectMember(*choice, "message")) {
            if (const auto* content = textMember(*message, "content")) return trimmed(*content);
            if (const auto* content = member(*message, "content")) {
                if (auto joined = joinedParts(*content, "\n"); joined && !joined->empty()) return trimmed(*joined);
            }
        }
    }
    if (const auto* message = objectMember(object, "message")) {
        if (const auto* content = textMember(*message, "content")) return trimmed(*content);
    }
    if (const auto* response = textMember(object, "response")) return trimmed(*response);
    return std::nullopt;
}

// The text is not trimmed: a piece such as " world" needs its leading space when it is put after
// "Hello".
std::optional<std::string> ZarnAIClient::extractOllamaStreamDelta(const nlohmann::json& object) {
    if (const auto* message = objectMember(object, "message")) {
        if (const auto* content = textMember(*message, "content")) return *content;
    }
    if (const auto* response = textMember(object, "response")) return *response;
    return std::nullopt;
}

std::optional<std::string> ZarnAIClient::extractOpenAIStreamDelta(const nlohmann::json& object) {
    const auto* choice = firstChoice(object);
    if (!choice) return std::nullopt;
    if (const auto* delta = objectMember(*choice, "delta")) {
        if (const auto* content = textMember(*delta, "content")) return *content;
        if (const auto* content = member(*delta, "content")) {
            // Parts are joined without a separator because they are pieces of one running text. A
            // list without text yields nothing, and the shapes below are then not tried.
            if (auto joined = joinedParts(*content, "")) {
                if (joined->empty()) return std::nullopt;
                return joined;
            }
        }
    }
    // Reached when the delta has no usable content, for example when it only names a role; such a
    // chunk ends in nullopt unless "message" or "text" holds a string.
    if (const auto* message = objectMember(*choice, "message")) {
        if (const auto* content = textMember(*message, "content")) return *content;
    }
    if (const auto* text = member(*choice, "text")) {
        if (text->is_string()) return text->get<std::string>();
        return std::nullopt;
    }
    return std::nullopt;
}
