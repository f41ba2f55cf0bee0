#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnAIConfig.hpp"
#include "ZarnKit/Cloud/ZarnAgentChatMessage.hpp"
#include "ZarnKit/Cloud/ZarnAgentStepRecord.hpp"
#include "ZarnKit/Cloud/ZarnAgentToolCall.hpp"
#include "ZarnKit/Cloud/ZarnAgentToolDefinition.hpp"
#include "ZarnKit/Cloud/ZarnAgentToolResult.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class ZarnCreditsAccountManager;
class ZarnCreditsAccountStore;

// The kit's tool-calling agent: runs one user turn against a chat back-end, executing the tools
// the model asks for through the caller's closure until the model answers without one, a tool
// needs the user, or the step budget is spent. Keeps no state between calls; every call blocks
// its thread (run it away from the main thread).
class ZarnAgentChatEngine {
public:
    using ToolStep = std::function<void(const ZarnAgentStepRecord& step)>;
    using ExecuteTool = std::function<ZarnAgentToolResult(const ZarnAgentToolCall& call)>;

    static constexpr std::size_t historyWindow = 10;
    static constexpr std::size_t maxHistoryCharacters = 2400;
    static constexpr int maxStepBudget = 14;
    static constexpr std::size_t maxToolOutputCharacters = 6000;
    static constexpr std::size_t summarizedArguments = 2;
    static constexpr std::size_t maxSummaryValueCharacters = 36;
    static constexpr std::chrono::seconds requestTimeout{90};

    struct NativeToolCalls {
        std::vector<ZarnAgentToolCall> calls;
        nlohmann::json raw = nlohmann::json::array();     // "tool_calls" exactly as received
        nlohmann::json echoed = nlohmann::json::array();  // the entries that gave a call, with their ids
    };

    // A session of nullptr is libcurl's shared one; an account store of nullptr the shared one,
    // which takes every balance a credits reply reports.
    ZarnAgentChatEngine(std::shared_ptr<ZarnHttpSession> session, std::shared_ptr<ZarnCreditsAccountManager> accountManager,
                        std::shared_ptr<ZarnCreditsAccountStore> accountStore = nullptr);

    // Answers the turn's final text. Throws the model call's errors unchanged (ZarnAIClientError,
    // ZarnHttpTransportError, ZarnJSONError) and, once `cancellation` is stopped before a model
    // call or a tool, ZarnHttpTransportError of kind cancelled. The closures run on this thread.
    std::string runAgentLoop(std::string_view systemPrompt, const std::vector<ZarnAgentChatMessage>& history,
                             std::string_view userMessage, const std::vector<ZarnAgentToolDefinition>& tools,
                             const ZarnAIConfig& config, const std::optional<std::string>& apiKey, int maxSteps,
                             const ToolStep& onToolStep, const ExecuteTool& executeTool,
                             std::stop_token cancellation = {}) const;

    // A call the model wrote as JSON text ({"tool": ..., "arguments": {...}}), bare or fenced.
    static std::optional<ZarnAgentToolCall> parseFallbackJSONToolCall(std::string_view text);
    // The reply message's "tool_calls": entries without a function name give no call.
    static NativeToolCalls parseNativeToolCalls(const nlohmann::json& message);
    // "name(key=value, key=value)" of the first two arguments by key; secret-like keys masked.
    static std::string summarizeCall(const ZarnAgentToolCall& call);
    static std::string friendlyErrorMessage(const std::exception& error, ZarnLanguage language);

private:
    struct SingleTurnResult {
        std::string text;
        NativeToolCalls native;
    };

    SingleTurnResult sendSingleTurn(const nlohmann::json& messages, const nlohmann::json& tools,
                                    const ZarnAIConfig& config, const std::optional<std::string>& apiKey,
                                    bool allowTools, const std::stop_token& cancellation) const;

    std::shared_ptr<ZarnHttpSession> session_;
    std::shared_ptr<ZarnCreditsAccountManager> accountManager_;
    std::shared_ptr<ZarnCreditsAccountStore> accountStore_;
};
