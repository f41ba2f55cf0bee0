/*
 * Runs a chat in which the model may call tools. runAgentLoop keeps the transcript in a local JSON
 * array and sends all of it through sendSingleTurn each turn; the calls found in the reply are
 * executed and their results appended, until a reply has no call, a tool needs the user, or the
 * step budget is spent. Calls come from the reply's native entries or, failing those, from JSON in
 * its text. No transcript is kept in the engine between runs, so the caller supplies the history
 * each time.
 */
#include "ZarnKit/Cloud/ZarnAgentChatEngine.hpp"

#include <algorithm>
#include <array>

#include "Platform/Identity/ZarnUUID.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnAIBillingBalance.hpp"
#include "ZarnKit/Cloud/ZarnAIClient.hpp"
#include "ZarnKit/Cloud/ZarnAIClientError.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

using ZarnUnicodeText::lowercased;
using ZarnUnicodeText::trimmed;

namespace {

// Counts in ZarnGraphemeText units, as the length tests with countOf do, and not in bytes.
std::string firstCharacters(std::string_view text, std::size_t count) {
    return std::string(ZarnGraphemeText(text).prefix(count));
}

[[noreturn]] void throwCancelled() {
    throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::cancelled, "The request was cancelled.");
}

// Words that mark an argument whose value must not reach a summary the user may share.
constexpr std::array<std::string_view, 11> secretWords = {"key",      "auth", "credential", "cookie",
                                                          "password", "pwd",  "passcode",   "otp",
                                                          "secret",   "session", "token"};

// Matches anywhere in the key, whatever the letter case: "apiKey" and "access_token" are caught,
// and so is a harmless "monkey". Erring this way hides too much rather than too little.
bool looksSecret(std::string_view key) {
    const std::string lowered = lowercased(key);
    return std::any_of(secretWords.begin(), secretWords.end(),
                       [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

// An empty array passes too, so a caller that needs an element must test for that itself.
bool isArrayOfObjects(const nlohmann::json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const nlohmann::json& element) { return element.is_object(); });
}

std::map<std::string, AnySendableValue> argumentsFrom(const nlohmann::json& object) {
    std::map<std::string, AnySendableValue> arguments;
    for (const auto& [key, value] : object.items()) arguments.emplace(key, AnySendableValue::fromFoundation(value));
    return arguments;
}

// Content may be one string or an array of parts. Parts without a text string are skipped and the
// others joined by line breaks; any other shape gives an empty string.
std::string messageText(const nlohmann::json& message) {
    const auto content = message.find("content");
    if (content == message.end()) return {};
    if (content->is_string()) return content->get<std::string>();
    if (!content->is_array()) return {};
    std::string joined;
    // A flag, not a test for empty joined text, so that an empty first part still gets its line
    // break: "" and "a" give "\na".
    bool first = true;
    for (const auto& part : *content) {
        if (!part.is_object()) continue;
        const auto text = part.find("text");
        if (text == part.end() || !text->is_string()) continue;
        if (!first) joined += "\n";
        joined += text->get<std::string>();
        first = false;
    }
    return joined;
}

} // namespace

// Without a session the shared curl session is used, under a deleter that does nothing because the
// engine does not own it. The account manager must not be null: every turn dereferences it.
ZarnAgentChatEngine::ZarnAgentChatEngine(std::shared_ptr<ZarnHttpSession> session,
                                         std::shared_ptr<ZarnCreditsAccountManager> accountManager,
                                         std::shared_ptr<ZarnCreditsAccountStore> accountStore)
    : session_(session ? std::move(session)
                       : std::shared_ptr<ZarnHttpSession>(&ZarnCurlHttpSession::shared(), [](ZarnHttpSession*) {})),
      accountManager_(std::move(accountManager)),
      accountStore_(std::move(accountStore)) {}

// Returns the model's answer, the output of a tool that needs the user, or a notice that the
// budget is spent. Cancellation and failed requests leave as exceptions, as does anything the two
// callbacks throw.
std::string ZarnAgentChatEngine::runAgentLoop(std::string_view systemPrompt,
                                              const std::vector<ZarnAgentChatMessage>& history,
                                              std::string_view userMessage,
                                              const std::vector<ZarnAgentToolDefinition>& tools,
                                              const ZarnAIConfig& config, const std::optional<std::string>& apiKey,
                                              int maxSteps, const ToolStep& onToolStep,
                                              const ExecuteTool& executeTool, std::stop_token cancellation) const {
    nlohmann::json messages = nlohmann::json::array();
    messages.push_back({{"role", "system"}, {"content", systemPrompt}});
    // The comparison comes first because the sizes are unsigned and the subtraction would wrap for
    // a short history. With 30 entries and a window of 20, reading would start at index 10.
    const std::size_t windowStart = history.size() > historyWindow ? history.size() - historyWindow : 0;
    for (std::size_t index = windowStart; index < history.size(); ++index) {
        const auto& entry = history[index];
        // Filtered after the window is cut, so error entries and blank ones still use up places in
        // it.
        if (entry.isError || trimmed(entry.text).empty()) continue;
        messages.push_back({{"role", std::string(ZarnAgentChatMessage::rawValue(entry.role))},
                            {"content", firstCharacters(entry.text, maxHistoryCharacters)}});
    }
    messages.push_back({{"role", "user"}, {"content", userMessage}});
    nlohmann::json offered = nlohmann::json::array();
    for (const auto& tool : tools) offered.push_back(tool.toOpenAIDictionary());
    // Zero or a negative limit becomes 1, so the model is asked at least once.
    const int budget = std::clamp(maxSteps, 1, maxStepBudget);

    // No condition here: the loop is left only by a return or an exception.
    for (int step = 0;;) {
        if (cancellation.stop_requested()) throwCancelled();
        auto reply = sendSingleTurn(messages, offered, config, apiKey, true, cancellation);

        std::vector<ZarnAgentToolCall> calls = std::move(reply.native.calls);
        // Text is searched for a call only when no native one was usable, for models that write
        // their calls out as JSON.
        if (calls.empty()) {
            if (auto fallback = parseFallbackJSONToolCall(reply.text)) calls.push_back(std::move(*fallback));
        }
        if (calls.empty()) {
            // A reply without calls ends the run; a blank one is replaced so the user does not see
            // an empty message.
            const std::string answer = trimmed(reply.text);
            return answer.empty() ? zarnText("Done.", "Tamamlandı.") : answer;
        }

        // Only entries that gave a call are echoed, each with the id its result names: a
        // back-end rejects a tool call that no tool message answers.
        const bool native = !reply.native.echoed.empty();
        // The transcript must keep one style per turn: native calls are echoed as tool_calls and
        // answered by id, while a call read from text stays ordinary assistant text.
        if (native) {
            nlohmann::json assistant = {{"role", "assistant"}, {"tool_calls", reply.native.echoed}};
            if (!reply.text.empty()) assistant["content"] = reply.text;
            messages.push_back(std::move(assistant));
        } else {
            messages.push_back({{"role", "assistant"}, {"content", reply.text}});
        }

        // Remembered rather than returned at once, so the other calls of the same reply still run.
        // If several tools ask for the user, the last one's output wins.
        std::optional<std::string> pendingAnswer;
        for (const auto& call : calls) {
            // Checked before each tool as well, so a stop between two calls keeps the next from
            // running.
            if (cancellation.stop_requested()) throwCancelled();
            const ZarnAgentToolResult result = executeTool(call);
            std::string output = result.output;
            // Limits what each result adds to the transcript, which is sent again every turn. The
            // marker comes on top of the limit and tells the model that text is missing.
            if (ZarnGraphemeText::countOf(output) > maxToolOutputCharacters) {
                output = firstCharacters(output, maxToolOutputCharacters) + "\n…[truncated]";
            }
            // Reported after the tool has run, since the record carries its outcome. It holds the
            // masked summary, not the output.
            onToolStep(ZarnAgentStepRecord{ZarnUUID::random(), call.name, summarizeCall(call), result.ok,
                                           std::chrono::system_clock::now()});
            if (native) {
                messages.push_back(
                    {{"role", "tool"}, {"tool_call_id", call.id}, {"name", call.name}, {"content", output}});
            } else {
                // There is no call id from the back-end to refer to, so the result goes in as a
                // labelled user message.
                messages.push_back({{"role", "user"}, {"content", "[Tool result for " + call.name + "]:\n" + output}});
            }
            if (result.requiresHumanAction) pendingAnswer = result.output;
        }
        // Returns the tool's output in full, not the shortened copy put in the transcript.
        if (pendingAnswer) return *pendingAnswer;
        // Counts turns that ran tools, not single calls. With a budget of 1 the model is asked
        // once, its calls run, and the notice is returned without sending the results back.
        if (++step >= budget) {
            return zarnText("Reached maximum tool steps for this turn. Ask a follow-up to continue.",
                            "Bu tur için maksimum araç adımına ulaşıldı. Devam etmek için yeni bir talimat "
                            "verebilirsiniz.");
        }
    }
}

// Sends the transcript as one request and reduces the differing reply shapes to text plus tool
// calls. A reply that fits none of them raises emptyResponse.
ZarnAgentChatEngine::SingleTurnResult ZarnAgentChatEngine::sendSingleTurn(const nlohmann::json& messages,
                                                                          const nlohmann::json& tools,
                                                                          const ZarnAIConfig& config,
                                                                          const std::optional<std::string>& apiKey,
                                                                          bool allowTools,
                                                                          const std::stop_token& cancellation) const {
    ZarnHttpRequest request;
    request.headers = ZarnAIClient::credentialHeaders(config, apiKey, *accountManager_);
    request.headers.insert(request.headers.begin(), {"Content-Type", "application/json"});
    request.method = "POST";
    request.url = config.endpointURL;
    request.timeout = requestTimeout;
    request.maxResponseBytes = ZarnAIClient::maxReplyBytes;
    request.stopToken = cancellation;
    const bool isOllama = config.provider == ZarnAIProvider::ollamaLocal;
    // Streaming is switched off because the body is parsed below as one JSON document.
    nlohmann::json body = {{"model", config.model}, {"messages", messages}, {"stream", false}};
    if (allowTools && !tools.empty()) {
        body["tools"] = tools;
        // Sent only along with tools, and left out for Ollama.
        if (!isOllama) body["tool_choice"] = "auto";
    }
    request.body = ZarnJSON::compact(body);

    const auto response = session_->send(request);
    // Tested before the range check, which would otherwise report status 0 as an HTTP error.
    if (response.statusCode == 0) throw ZarnAIClientError::emptyResponse();
    if (response.statusCode < 200 || response.statusCode > 299) {
        // Local servers refuse tools for models that cannot call them: ask once more without.
        if (isOllama && allowTools && response.statusCode == 400 &&
            lowercased(response.body).find("tool") != std::string::npos) {
            // The retry passes allowTools as false, which the condition above requires to be true,
            // so it can happen only once.
            return sendSingleTurn(messages, nlohmann::json::array(), config, apiKey, false, cancellation);
        }
        throw ZarnAIClient::parseHTTPError(response.statusCode, response.body);
    }
    const nlohmann::json object = ZarnJSON::parse(response.body);
    if (!object.is_object()) throw ZarnAIClientError::emptyResponse();
    // Reached only after a successful status and a JSON object, so a rejected request does not
    // update the stored balance here.
    if (config.provider == ZarnAIProvider::tindraluxCredits) {
        ZarnAIBillingBalance::deliverToAccountStore(ZarnAIClient::extractBillingBalance(&response.headers, &object),
                                                    accountStore_);
    }

    // The shapes are tried in turn: "choices", then a top-level "message", then a plain "response"
    // string. A "choices" value that does not fit falls through to the next.
    const auto choices = object.find("choices");
    if (choices != object.end() && isArrayOfObjects(*choices) && !choices->empty()) {
        // Only the first choice is read; further ones are ignored.
        const auto& first = choices->front();
        const auto message = first.find("message");
        if (!first.empty() && message != first.end() && message->is_object()) {
            return {messageText(*message), parseNativeToolCalls(*message)};
        }
    }
    const auto message = object.find("message");
    if (message != object.end() && message->is_object()) {
        const auto content = message->find("content");
        // Content that is missing or not a string becomes empty text, because the message may
        // consist of tool calls alone.
        return {content != message->end() && content->is_string() ? content->get<std::string>() : std::string(),
                parseNativeToolCalls(*message)};
    }
    const auto plain = object.find("response");
    if (plain != object.end() && plain->is_string()) return {plain->get<std::string>(), {}};
    throw ZarnAIClientError::emptyResponse();
}

// Collects the usable calls of a message. calls and echoed grow together, so they match entry for
// entry, while raw keeps the array as received.
ZarnAgentChatEngine::NativeToolCalls ZarnAgentChatEngine::parseNativeToolCalls(const nlohmann::json& message) {
    NativeToolCalls result;
    const auto toolCalls = message.find("tool_calls");
    // A single element that is not an object discards the whole array; the checks inside the loop
    // skip just their own entry.
    if (toolCalls == message.end() || !isArrayOfObjects(*toolCalls)) return result;
    result.raw = *toolCalls;
    for (const auto& entry : *toolCalls) {
        const auto function = entry.find("function");
        if (function == entry.end() || !function->is_object()) continue;
        const auto name = function->find("name");
        if (name == function->end() || !name->is_string()) continue;

        ZarnAgentToolCall call;
        const auto id = entry.find("id");
        // A missing id is replaced by a random one, since the tool message needs something to
        // refer to.
        call.id = id != entry.end() && id->is_string() ? id->get<std::string>() : ZarnUUID::random().string();
        call.name = name->get<std::string>();
        const auto arguments = function->find("arguments");
        std::optional<nlohmann::json> parsed;
        if (arguments != function->end() && arguments->is_string()) {
            try {
                // Arguments may come as JSON text or as an object. Text that does not parse, or is
                // not an object, leaves the arguments empty, and the call is still made.
                auto value = ZarnJSON::parse(arguments->get_ref<const std::string&>());
                if (value.is_object()) parsed = std::move(value);
            } catch (const ZarnJSONError&) {
            }
        }
        if (!parsed && arguments != function->end() && arguments->is_object()) parsed = *arguments;
        if (parsed) call.arguments = argumentsFrom(*parsed);

        nlohmann::json echo = entry;
        // The copy gets the id used for the call, so an id made up here also appears in the echoed
        // entry and matches its result.
        echo["id"] = call.id;
        result.echoed.push_back(std::move(echo));
        result.calls.push_back(std::move(call));
    }
    return result;
}

// Recognises a call written as JSON, either in a fenced json block or as the entire reply. The
// object needs a non-blank "tool" string; prose around an unfenced object means it is not taken as
// a call.
std::optional<ZarnAgentToolCall> ZarnAgentChatEngine::parseFallbackJSONToolCall(std::string_view reply) {
    const std::string text = trimmed(reply);
    // A cheap test that spares ordinary answers the search and the parse.
    if (text.find("\"tool\"") == std::string::npos) return std::nullopt;
    std::string candidate;
    const auto fence = text.find("```json");
    // The opening fence is 7 characters long, so the search for the closing one starts after it.
    // With the fence at 0 and the closing one at 20, the candidate is the 13 characters from
    // position 7.
    const auto closing = fence == std::string::npos ? std::string::npos : text.find("```", fence + 7);
    if (closing != std::string::npos) {
        candidate = trimmed(std::string_view(text).substr(fence + 7, closing - fence - 7));
    } else if (!text.empty() && text.front() == '{' && text.back() == '}') {
        candidate = text;
    } else {
        return std::nullopt;
    }
    nlohmann::json object;
    try {
        object = ZarnJSON::parse(candidate);
    } catch (const ZarnJSONError&) {
        return std::nullopt;
    }
    if (!object.is_object()) return std::nullopt;
    const auto tool = object.find("tool");
    if (tool == object.end() || !tool->is_string()) return std::nullopt;
    const std::string name = trimmed(tool->get_ref<const std::string&>());
    if (name.empty()) return std::nullopt;
    // The id is made up here; runAgentLoop does not send it, as calls of this kind are answered by
    // name.
    ZarnAgentToolCall call{ZarnUUID::random().string(), name, {}};
    const auto arguments = object.find("arguments");
    // Arguments of another type are ignored and the call goes ahead without them.
    if (arguments != object.end() && arguments->is_object()) call.arguments = argumentsFrom(*arguments);
    return call;
}

// Builds the line shown for a step: a call "login" whose one argument is a password gives
// "login(password=••••)", and a call without arguments gives just its name.
std::string ZarnAgentChatEngine::summarizeCall(const ZarnAgentToolCall& call) {
    if (call.arguments.empty()) return call.name;
    std::string shown;
    std::size_t count = 0;
    for (const auto& [key, value] : call.arguments) {  // a map walks its keys in ascending order
        if (count == summarizedArguments) break;
        // The key decides before the value is read, so a masked value does not enter the text. A
        // value with no string form is shown as an ellipsis.
        std::string text = looksSecret(key) ? "••••" : value.stringValue().value_or("…");
        if (ZarnGraphemeText::countOf(text) > maxSummaryValueCharacters) {
            text = firstCharacters(text, maxSummaryValueCharacters) + "…";
        }
        if (count > 0) shown += ", ";
        shown += key + "=" + text;
        ++count;
    }
    return call.name + "(" + shown + ")";
}

// Turns an exception into text for the user. A client error supplies its own wording; any other is
// sorted by words found in its description.
std::string ZarnAgentChatEngine::friendlyErrorMessage(const std::exception& error, ZarnLanguage language) {
    if (const auto* clientError = dynamic_cast<const ZarnAIClientError*>(&error)) {
        return clientError->localizedDescription(language);
    }
    const std::string description = error.what();
    const std::string lowered = lowercased(description);
    // Plain substring search in the lower-cased description, so the words listed must be in lower
    // case, and a number matches even inside a longer one.
    auto mentions = [&](std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
    };
    // libcurl words it "Couldn't connect to server".
    if (mentions({"11434", "1234", "could not connect", "couldn't connect", "connection refused"})) {
        return zarnText("Could not reach your local AI server (Ollama / LM Studio). Start it or switch to Tindralux "
                        "Credits in AI Settings.",
                        "Yerel AI motoruna (Ollama / LM Studio) ulaşılamadı. Uygulamanın açık olduğundan emin olun "
                        "veya AI Ayarları'ndan Tindralux Kredisi seçin.",
                        language);
    }
    // Tested after the connection words, so a description that mentions both is reported as an
    // unreachable server.
    if (mentions({"401", "unauthorized", "invalid_api_key"})) {
        return zarnText("Authentication failed. Check your Tindralux sign-in or API key in Settings → AI Assistant.",
                        "Kimlik doğrulama başarısız. Ayarlar → AI Asistan bölümünden Tindralux oturumunuzu veya API "
                        "anahtarınızı kontrol edin.",
                        language);
    }
    // Anything unrecognised is passed on as it was, in its original letter case and not
    // translated.
    return description;
}
