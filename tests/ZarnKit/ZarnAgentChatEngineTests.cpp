/*
 * Runs whole agent turns against a scripted back-end on the loopback address and checks both
 * sides: the tool calls and steps the caller sees, and the JSON messages the server got. A turn
 * sends the history and the user's message, runs the tools the reply asks for, sends their results
 * back and repeats until a plain answer, a stop or the step budget. Each request takes the next
 * scripted reply, so the order and number of replies decide the path. Language and main executor
 * are process-wide, and the tests that change them set them back.
 */
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnAITestServer.hpp"
#include "ZarnKit/Cloud/ZarnAIBillingBalance.hpp"
#include "ZarnKit/Cloud/ZarnAIClientError.hpp"
#include "ZarnKit/Cloud/ZarnAgentChatEngine.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"

using nlohmann::json;
using Value = AnySendableValue;

namespace {

// One scripted answer. It is an aggregate filled by position: status, body, chunked, headers.
struct Reply {
    int status = 200;
    std::string body;
    bool chunked = false;  // sent in pieces without a length, as a proxy may pass it on
    std::vector<std::pair<std::string, std::string>> headers = {};
};

// The innermost extra braces make choices an array with one object; with one pair fewer the JSON
// library would build a plain object instead.
Reply text(const std::string& content) { return {200, json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()}; }

// An OpenAI-compatible and Ollama-like back-end on 127.0.0.1 that answers with the scripted
// replies in order and keeps every request's JSON body.
class ScriptedBackEnd {
public:
    // The handlers are in place before the server starts, and the account manager is made after
    // that, because it needs the base URL with the port in use. The saved token lets credits turns
    // run without a key from the caller.
    explicit ScriptedBackEnd(std::vector<Reply> replies) : replies_(replies.begin(), replies.end()) {
        for (const char* path : {"/v1/chat/completions", "/api/chat", "/v1/ai/chat/completions"}) {
            server_.post(path, [this](const httplib::Request&, httplib::Response& response) { answer(response); });
        }
        server_.start();
        accountManager = std::make_shared<ZarnCreditsAccountManager>(sorvik::test::makeTemporaryDirectory("account"),
                                                                     std::nullopt, server_.baseURL());
        accountManager->saveToken("saved-token");
    }

    ZarnAIConfig config(ZarnAIProvider provider = ZarnAIProvider::openAI) const {
        // Each provider gets the path of its own protocol on the same server, so tests can switch
        // provider without a second back-end.
        const char* path = provider == ZarnAIProvider::ollamaLocal ? "/api/chat"
                           : provider == ZarnAIProvider::openAI  ? "/v1/chat/completions"
                                                                  : "/v1/ai/chat/completions";
        return {provider, server_.baseURL() + path, "agent-model"};
    }
    // A new engine is built at each call, so a store assigned to the back-end after its
    // construction is picked up by the next turn.
    ZarnAgentChatEngine engine() const { return ZarnAgentChatEngine(nullptr, accountManager, store); }
    std::vector<json> bodies() {
        std::vector<json> bodies;
        for (const auto& request : server_.requests()) bodies.push_back(json::parse(request.body));
        return bodies;
    }
    std::vector<sorvik::test::ReceivedHTTPRequest> requests() { return server_.requests(); }

    std::shared_ptr<ZarnCreditsAccountManager> accountManager;
    std::shared_ptr<ZarnCreditsAccountStore> store;  // none: the shared one

private:
    void answer(httplib::Response& response) {
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            // An exhausted script answers with a plain text and doesn't fail, which ends a turn
            // that asks once too often. Tests catch such an extra request through the answer or
            // the request count.
            if (replies_.empty()) {
                reply = text("(script ended)");
            } else {
                reply = replies_.front();
                replies_.pop_front();
            }
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        if (!reply.chunked) {
            response.set_content(reply.body, "application/json");
            return;
        }
        // The provider runs after this method has returned, when the local reply is gone, so the
        // lambda keeps its own copy of the body. The body goes out in pieces of 7 bytes, and
        // done() marks its end.
        response.set_chunked_content_provider("application/json", [body = reply.body](std::size_t, httplib::DataSink& sink) {
            for (std::size_t offset = 0; offset < body.size(); offset += 7) {
                const auto piece = body.substr(offset, 7);
                sink.write(piece.data(), piece.size());
            }
            sink.done();
            return true;
        });
    }

    sorvik::test::ZarnAITestServer server_;
    std::mutex mutex_;
    std::deque<Reply> replies_;
};

// The caller's side of a turn: the tools it offers, what they answer and the steps it was told of.
struct Caller {
    // Nothing clears calls and steps, so a caller used for several turns collects them across all
    // of those turns.
    std::vector<ZarnAgentToolCall> calls;
    std::vector<ZarnAgentStepRecord> steps;
    std::function<ZarnAgentToolResult(const ZarnAgentToolCall&)> answer = [](const ZarnAgentToolCall& call) {
        return ZarnAgentToolResult{true, "result of " + call.name, false};
    };

    std::string run(ScriptedBackEnd& backEnd, int maxSteps = 6, std::vector<ZarnAgentChatMessage> history = {},
                    ZarnAIConfig config = {}, std::optional<std::string> apiKey = "sk-test") {
        // An empty address stands for "no config given" and selects the back-end's OpenAI-style
        // one. Tests that need another provider or a bad address pass their own.
        if (config.endpointURL.empty()) config = backEnd.config();
        const std::vector<ZarnAgentToolDefinition> tools = {
            {"search", "Searches", {{"type", Value::string("object")}}},
            {"fetch", "Fetches", {{"type", Value::string("object")}}}};
        // Both callbacks run inside this call, so calls and steps are complete once it returns or
        // throws.
        return backEnd.engine().runAgentLoop(
            "You are helpful.", history, "Find it", tools, config, apiKey, maxSteps,
            [this](const ZarnAgentStepRecord& step) { steps.push_back(step); },
            [this](const ZarnAgentToolCall& call) {
                calls.push_back(call);
                return answer(call);
            });
    }
};

// Without an id the key is left out altogether, so the engine has to make one. The arguments may
// be a string holding JSON or a JSON object, and the engine reads both.
json toolCall(std::optional<std::string> id, const std::string& name, json arguments) {
    json entry = {{"type", "function"}, {"function", {{"name", name}, {"arguments", std::move(arguments)}}}};
    if (id) entry["id"] = *id;
    return entry;
}

// Content is added only when there is some, so by default the message has tool calls and no
// content key.
Reply toolCalls(json calls, const std::string& content = "") {
    json message = {{"role", "assistant"}, {"tool_calls", std::move(calls)}};
    if (!content.empty()) message["content"] = content;
    return {200, json{{"choices", {{{"message", message}}}}}.dump()};
}

ZarnAgentChatMessage historyEntry(ZarnAgentChatMessage::Role role, std::string text, bool isError = false) {
    return {ZarnUUID::random(), role, std::move(text), {}, isError, std::chrono::system_clock::now()};
}

} // namespace

TEST(ZarnAgentChatEngine, RunsNativeToolCallsOverSeveralTurnsAndEchoesThemWithTheirIds) {
    // The first reply mixes three kinds of entry: arguments as a string with an id, arguments as
    // an object without an id, and one without a function, which gives no call. The second comes
    // chunked, without a length, and its arguments can't be parsed. The third ends the turn and is
    // trimmed.
    ScriptedBackEnd backEnd({
        toolCalls({toolCall("call_1", "search", R"({"q":"podcast"})"),
                   toolCall(std::nullopt, "fetch", json{{"url", "https://x.example"}, {"apiToken", "secret-value"}}),
                   json{{"id", "broken"}, {"type", "function"}}},
                  "Let me look."),
        {200, toolCalls({toolCall("call_2", "fetch", "not json")}).body, true},
        text("  All found.  "),
    });
    Caller caller;
    EXPECT_EQ(caller.run(backEnd), "All found.");

    // Two calls come from the first reply and one from the second.
    ASSERT_EQ(caller.calls.size(), 3u);
    EXPECT_EQ(caller.calls[0], (ZarnAgentToolCall{"call_1", "search", {{"q", Value::string("podcast")}}}));
    // The engine made this id. It is kept here because the echoed call and the tool result further
    // down must carry the same one, or the model could not match them.
    const std::string generatedID = caller.calls[1].id;
    EXPECT_TRUE(ZarnUUID::parse(generatedID)) << generatedID;
    EXPECT_EQ(caller.calls[2].arguments.size(), 0u) << "arguments that are not JSON give none";
    ASSERT_EQ(caller.steps.size(), 3u);
    EXPECT_EQ(caller.steps[0].summary, "search(q=podcast)");
    // Arguments appear in key order, so apiToken stands before url although the reply named url
    // first. Its value is masked, while the tool itself still gets the real one.
    EXPECT_EQ(caller.steps[1].summary, "fetch(apiToken=••••, url=https://x.example)");
    EXPECT_TRUE(caller.steps[1].ok);

    const auto bodies = backEnd.bodies();
    ASSERT_EQ(bodies.size(), 3u);
    // The second body is the first conversation plus the assistant's message and one tool message
    // per call run.
    EXPECT_EQ(bodies[0]["tool_choice"], "auto");
    EXPECT_EQ(bodies[0]["tools"].size(), 2u);
    EXPECT_EQ(bodies[0]["stream"], false);
    EXPECT_EQ(bodies[0]["model"], "agent-model");
    const auto& second = bodies[1]["messages"];
    ASSERT_EQ(second.size(), 5u);  // system, user, assistant, two tool results
    EXPECT_EQ(second[2]["content"], "Let me look.");
    const auto& echoed = second[2]["tool_calls"];
    ASSERT_EQ(echoed.size(), 2u) << "the entry that gave no call is not echoed";
    EXPECT_EQ(echoed[0]["id"], "call_1");
    EXPECT_EQ(echoed[1]["id"], generatedID);
    EXPECT_EQ(second[3], (json{{"role", "tool"}, {"tool_call_id", "call_1"}, {"name", "search"},
                                {"content", "result of search"}}));
    EXPECT_EQ(second[4]["tool_call_id"], generatedID);
    // The five messages from before, plus the second assistant message and its single tool result,
    // make seven.
    EXPECT_EQ(bodies[2]["messages"].size(), 7u);
    EXPECT_EQ(backEnd.requests()[0].header("Authorization"), "Bearer sk-test");
}

TEST(ZarnAgentChatEngine, ReadsACallWrittenAsJSONTextAndAnswersInAUserMessage) {
    // The call sits in a fenced block with prose on both sides, and its tool name has spaces that
    // are trimmed before the tool is run.
    ScriptedBackEnd backEnd({
        text("Sure.\n```json\n{\"tool\": \" search \", \"arguments\": {\"q\": \"x\", \"limit\": 5}}\n```\nDone soon."),
        text("{\"tool\": \"  \"}"),
    });
    Caller caller;
    // The name in the second reply is blank after trimming, so the turn ends and the reply is
    // returned as it came.
    EXPECT_EQ(caller.run(backEnd), "{\"tool\": \"  \"}") << "a blank tool name is an answer, not a call";
    ASSERT_EQ(caller.calls.size(), 1u);
    EXPECT_EQ(caller.calls[0].name, "search");
    EXPECT_EQ(caller.calls[0].arguments.at("limit"), Value::number(5));
    EXPECT_TRUE(ZarnUUID::parse(caller.calls[0].id));
    EXPECT_EQ(caller.steps[0].summary, "search(limit=5, q=x)");

    // The assistant's text goes back word for word, prose and fence included. No tool_calls entry
    // exists to answer by id, so the result follows as a user message that names the tool.
    const auto messages = backEnd.bodies()[1]["messages"];
    EXPECT_EQ(messages[2], (json{{"role", "assistant"},
                                 {"content", "Sure.\n```json\n{\"tool\": \" search \", \"arguments\": {\"q\": \"x\", "
                                             "\"limit\": 5}}\n```\nDone soon."}}));
    EXPECT_EQ(messages[3], (json{{"role", "user"}, {"content", "[Tool result for search]:\nresult of search"}}));
}

TEST(ZarnAgentChatEngine, FindsFallbackCallsOnlyInTheirTwoForms) {
    struct Case {
        const char* reply;
        std::optional<std::string> tool;
    };
    // A call counts if the whole reply is a JSON object, outer whitespace aside, or if it stands
    // in a closed json fence. An open fence gives nothing. Once a fence is found with other text
    // in it, the bare object after it isn't tried either. The tool key must hold a string.
    for (const auto& [reply, tool] : std::vector<Case>{
             {R"({"tool":"search","arguments":{"q":"x"}})", "search"},
             {"  {\"tool\":\"search\"}\n", "search"},
             {"Prose ```json {\"tool\":\"fetch\"} ``` more", "fetch"},
             {"Prose ```json {\"tool\":\"fetch\"} and no end", std::nullopt},
             {"```json not json``` {\"tool\":\"search\"}", std::nullopt},
             {R"({"name":"search"})", std::nullopt},
             {R"({"tool":5})", std::nullopt},
             {R"(["tool"])", std::nullopt},
         }) {
        auto call = ZarnAgentChatEngine::parseFallbackJSONToolCall(reply);
        EXPECT_EQ(call ? std::optional(call->name) : std::nullopt, tool) << reply;
    }
}

TEST(ZarnAgentChatEngine, SummariesShowTwoArgumentsAndMaskEverySecretLikeKey) {
    struct Case {
        std::map<std::string, Value> arguments;
        std::string summary;
    };
    // With three arguments the first two by key are shown: apiToken and limit, with zone left out.
    // A text of 40 characters is cut to 36 and an ellipsis. Arrays show as an ellipsis, but a
    // secret-like key masks its value whatever the type, as with the credentials object. Capital
    // letters sort first, so Authorization comes before api_key.
    for (const auto& [arguments, summary] : std::vector<Case>{
             {{}, "tool"},
             {{{"limit", Value::number(5)}, {"apiToken", Value::string("x")}, {"zone", Value::string("eu")}},
              "tool(apiToken=••••, limit=5)"},
             {{{"q", Value::string(std::string(40, 'a'))}}, "tool(q=" + std::string(36, 'a') + "…)"},
             {{{"list", Value::array({})}, {"flag", Value::boolean(true)}}, "tool(flag=true, list=…)"},
             {{{"Password", Value::string("p")}, {"pwd", Value::string("p")}}, "tool(Password=••••, pwd=••••)"},
             {{{"api_key", Value::string("k")}, {"Authorization", Value::string("a")}},
              "tool(Authorization=••••, api_key=••••)"},
             {{{"otpCode", Value::string("1")}, {"passcode", Value::string("2")}}, "tool(otpCode=••••, passcode=••••)"},
             {{{"sessionId", Value::string("s")}, {"cookie", Value::string("c")}}, "tool(cookie=••••, sessionId=••••)"},
             {{{"clientSecret", Value::string("s")}, {"credentials", Value::object({})}},
              "tool(clientSecret=••••, credentials=••••)"},
         }) {
        // The call's id plays no part in the summary.
        EXPECT_EQ(ZarnAgentChatEngine::summarizeCall({"id", "tool", arguments}), summary);
    }
}

TEST(ZarnAgentChatEngine, SendsOnlyTheRecentUsableHistoryCutToLength) {
    std::vector<ZarnAgentChatMessage> history;
    for (int index = 0; index < 12; ++index) {
        history.push_back(historyEntry(index % 2 ? ZarnAgentChatMessage::Role::assistant : ZarnAgentChatMessage::Role::user,
                                       "message " + std::to_string(index)));
    }
    // The failed entry lies within the last ten, indexes 2 to 11, and shows which step comes
    // first. Taking ten and then dropping it leaves nine, starting at "message 2". Dropping it
    // first would leave ten, starting at "message 1".
    history[5] = historyEntry(ZarnAgentChatMessage::Role::assistant, "failed", true);
    history[11] = historyEntry(ZarnAgentChatMessage::Role::assistant, std::string(3000, 'z'));
    ScriptedBackEnd backEnd({text("ok")});
    Caller caller;
    caller.run(backEnd, 6, history);
    const auto messages = backEnd.bodies()[0]["messages"];
    ASSERT_EQ(messages.size(), 11u);  // system, 9 of the last 10, the new message
    EXPECT_EQ(messages[1]["content"], "message 2");
    // Index 9 is the last history entry, the one of 3000 characters, cut to 2400.
    EXPECT_EQ(messages[9]["content"].get<std::string>().size(), 2400u);
    EXPECT_EQ(messages[9]["role"], "assistant");
    EXPECT_EQ(messages[10], (json{{"role", "user"}, {"content", "Find it"}}));
}

TEST(ZarnAgentChatEngine, StopsAtTheStepBudgetAfterRunningTheLastTurnsTools) {
    struct Case {
        int maxSteps;
        std::size_t requests;
    };
    // The budget is held between 1 and 14: 0 and -3 both give one request, 2 gives two, and 100
    // gives fourteen.
    for (const auto& [maxSteps, requests] : std::vector<Case>{{0, 1}, {-3, 1}, {2, 2}, {100, 14}}) {
        // Twenty replies are more than the highest budget, so the turn ends by the budget and not
        // because the script ran out.
        std::vector<Reply> replies(20, toolCalls({toolCall("c", "search", "{}")}));
        ScriptedBackEnd backEnd(replies);
        Caller caller;
        ZarnLanguage::setCurrent(ZarnLanguage::tr);
        EXPECT_EQ(caller.run(backEnd, maxSteps),
                  "Bu tur için maksimum araç adımına ulaşıldı. Devam etmek için yeni bir talimat verebilirsiniz.");
        // The text was chosen during the run, so the language can go back to English before the
        // remaining checks.
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        EXPECT_EQ(backEnd.requests().size(), requests) << maxSteps;
        // Each reply holds one call, so as many steps as requests means that the tools of the last
        // turn ran too, although their results are not sent.
        EXPECT_EQ(caller.steps.size(), requests);
    }
}

TEST(ZarnAgentChatEngine, AToolThatNeedsTheUserEndsTheTurnWithItsWholeOutput) {
    // One reply is enough, because the turn has to end without a second request.
    ScriptedBackEnd backEnd({toolCalls({toolCall("a", "search", "{}"), toolCall("b", "fetch", "{}")})});
    Caller caller;
    const std::string longOutput(7000, 'o');
    // The first tool reports a failure and asks for the user, through the last field of its
    // result. The second succeeds in the normal way.
    caller.answer = [&](const ZarnAgentToolCall& call) {
        return call.name == "search" ? ZarnAgentToolResult{false, longOutput, true}
                                     : ZarnAgentToolResult{true, "fetched", false};
    };
    // The output becomes the answer in full. At 7000 characters it is longer than the 6000 that a
    // model would be sent.
    EXPECT_EQ(caller.run(backEnd), longOutput);
    EXPECT_EQ(caller.calls.size(), 2u) << "the second call still runs";
    EXPECT_EQ(caller.steps.size(), 2u);
    EXPECT_FALSE(caller.steps[0].ok);
    EXPECT_EQ(backEnd.requests().size(), 1u);
}

TEST(ZarnAgentChatEngine, CutsToolOutputsForTheModelAtSixThousandCharacters) {
    // The two lengths sit on either side of the limit: 6000 passes unchanged, 6001 loses one
    // character and gains the marker. The marker is added after the cut, so the text sent is
    // longer than 6000.
    for (std::size_t length : {6000u, 6001u}) {
        ScriptedBackEnd backEnd({toolCalls({toolCall("a", "search", "{}")}), text("fine")});
        Caller caller;
        caller.answer = [&](const ZarnAgentToolCall&) { return ZarnAgentToolResult{true, std::string(length, 'x'), false}; };
        caller.run(backEnd);
        // Index 3 follows the system, user and assistant messages and is the first tool result.
        const std::string sent = backEnd.bodies()[1]["messages"][3]["content"];
        EXPECT_EQ(sent, length == 6000 ? std::string(6000, 'x') : std::string(6000, 'x') + "\n…[truncated]");
    }
}

TEST(ZarnAgentChatEngine, ABlankFinalAnswerSaysDone) {
    // Three turns take one reply each. The first is blank after trimming. The second has an empty
    // choices array, so the message at the top level is read, and the third has its text in
    // response.
    ScriptedBackEnd backEnd({text(" \n "), {200, R"({"choices":[],"message":{"content":"from message"}})"},
                             {200, R"({"response":"plain"})"}});
    Caller caller;
    EXPECT_EQ(caller.run(backEnd), "Done.");
    EXPECT_EQ(caller.run(backEnd), "from message");
    EXPECT_EQ(caller.run(backEnd), "plain");
}

TEST(ZarnAgentChatEngine, RetriesALocalServerThatRefusesToolsOnceWithoutThem) {
    ScriptedBackEnd local({{400, R"({"error":"model does not support TOOLS"})"}, text("no tools needed")});
    Caller caller;
    // The key is passed on purpose: a local provider sends no Authorization header even when the
    // caller supplies one.
    EXPECT_EQ(caller.run(local, 6, {}, local.config(ZarnAIProvider::ollamaLocal), "ignored"), "no tools needed");
    const auto bodies = local.bodies();
    // Exactly two requests show that the refused one was repeated once. The repeat drops the
    // tools, and the model answers in text.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_TRUE(bodies[0].contains("tools"));
    // The local protocol gets the tool list without a tool_choice, unlike the other two providers.
    EXPECT_FALSE(bodies[0].contains("tool_choice"));
    EXPECT_FALSE(bodies[1].contains("tools"));
    EXPECT_FALSE(local.requests()[0].hasHeader("Authorization"));

    // This server is on the loopback address as well, but its config names the OpenAI provider. So
    // the provider decides on the retry, not the host.
    ScriptedBackEnd remote({{400, R"({"error":"model does not support TOOLS"})"}});
    try {
        caller.run(remote);
        FAIL() << "answered";
    } catch (const ZarnAIClientError& error) {
        // The message is taken out of the body's error field, which here is a plain string.
        EXPECT_EQ(error, ZarnAIClientError::httpError(400, "model does not support TOOLS"));
    }
    EXPECT_EQ(remote.requests().size(), 1u);
}

TEST(ZarnAgentChatEngine, RefusesRepliesOfNoKnownShape) {
    // Both bodies are valid JSON, an array and an object without a known key, so they fail as
    // client errors.
    for (const char* body : {"[1,2]", R"({"other":1})"}) {
        ScriptedBackEnd backEnd({{200, body}});
        Caller caller;
        EXPECT_THROW(caller.run(backEnd), ZarnAIClientError) << body;
    }
    // A body that is not JSON fails earlier, while parsing, and so throws another type of error.
    ScriptedBackEnd notJSON({{200, "not json"}});
    Caller caller;
    EXPECT_THROW(caller.run(notJSON), ZarnJSONError);
}

TEST(ZarnAgentChatEngine, FollowsTheClientsCredentialRules) {
    ScriptedBackEnd backEnd({text("credits"), text("never")});
    Caller caller;
    // A key of spaces counts as none, so the token saved in the account manager is used.
    EXPECT_EQ(caller.run(backEnd, 6, {}, backEnd.config(ZarnAIProvider::tindraluxCredits), "  "), "credits");
    const auto request = backEnd.requests().at(0);
    EXPECT_EQ(request.header("Authorization"), "Bearer saved-token");
    EXPECT_EQ(request.header("X-Tindral-App"), ZarnCreditsAccountManager::currentAppHeader());
    EXPECT_EQ(backEnd.bodies()[0]["tool_choice"], "auto");

    auto elsewhere = backEnd.config(ZarnAIProvider::tindraluxCredits);
    elsewhere.endpointURL.replace(elsewhere.endpointURL.find("127.0.0.1"), 9, "localhost");
    EXPECT_THROW(caller.run(backEnd, 6, {}, elsewhere, std::nullopt), ZarnAIClientError);
    // The OpenAI provider has no saved token to fall back on, so a blank key ends the turn.
    EXPECT_THROW(caller.run(backEnd, 6, {}, backEnd.config(), " "), ZarnAIClientError);
    EXPECT_THROW(caller.run(backEnd, 6, {}, {ZarnAIProvider::openAI, "not an address", "m"}), ZarnAIClientError);
    // The count is still one, so all three refusals came before anything was sent and the second
    // reply was left unused.
    EXPECT_EQ(backEnd.requests().size(), 1u);
}

TEST(ZarnAgentChatEngine, HandsACreditsBalanceToTheAccountStore) {
    // This executor runs its tasks when told to, which lets the test see whether a balance was
    // queued. The previous one is kept and put back at the end.
    auto executor = std::make_shared<ZarnManualExecutor>();
    auto previous = ZarnMainExecutor::setShared(executor);
    // The first reply states a balance twice: credits in the body and dollars in a header. The two
    // disagree, so the profile shows which one was used.
    ScriptedBackEnd backEnd({{200, R"({"choices":[{"message":{"content":"ok"}}],"tindralux_billing":{"credits_available":12}})",
                              false, {{"X-Tindral-Available-Usd", "0.25"}}},
                             text("no balance")});
    const auto store = ZarnCreditsAccountStore::create(backEnd.accountManager, executor);
    // This has to come before the turn, because the engine takes the store from the back-end when
    // it is built.
    backEnd.store = store;
    Caller caller;
    caller.run(backEnd, 6, {}, backEnd.config(ZarnAIProvider::tindraluxCredits), std::nullopt);
    // The balance arrives as a task on the executor, so the profile is read after the queue has
    // run.
    executor->runPending();
    ASSERT_TRUE(store->profile());
    // 0.25 dollars are 250000 millionths.
    EXPECT_EQ(store->profile()->availableMicros, 250000) << "the dollars win over the credits";

    caller.run(backEnd, 6, {}, backEnd.config(ZarnAIProvider::tindraluxCredits), std::nullopt);
    // The queue was emptied above, so any task here would come from the second turn.
    EXPECT_EQ(executor->pendingCount(), 0u) << "a reply without a balance hands nothing on";
    ZarnMainExecutor::setShared(previous);
}

TEST(ZarnAgentChatEngine, ACancelledTurnSendsNothingFurther) {
    ScriptedBackEnd backEnd({toolCalls({toolCall("a", "search", "{}"), toolCall("b", "fetch", "{}")}), text("never")});
    std::stop_source stop;
    std::vector<std::string> ran;
    try {
        // The turn offers no tools at all, yet the calls in the reply are still handed to the
        // callback.
        backEnd.engine().runAgentLoop(
            "s", {}, "u", {}, backEnd.config(), "sk", 6, [](const ZarnAgentStepRecord&) {},
            [&](const ZarnAgentToolCall& call) {
                ran.push_back(call.name);
                // The stop is requested from within the first tool. The engine lets that tool
                // finish and checks before the next, so fetch does not run and its results are not
                // sent.
                stop.request_stop();
                return ZarnAgentToolResult{true, "", false};
            },
            stop.get_token());
        FAIL() << "finished";
    } catch (const ZarnHttpTransportError& error) {
        // A cancelled turn ends with the transport's own error kind, so callers can tell it from a
        // failure of the server.
        EXPECT_EQ(error.kind(), ZarnHttpTransportError::Kind::cancelled);
    }
    EXPECT_EQ(ran, std::vector<std::string>{"search"});
    EXPECT_EQ(backEnd.requests().size(), 1u);
}

TEST(ZarnAgentChatEngine, TurnsErrorsIntoTextsForTheUser) {
    const auto language = ZarnLanguage::en;
    const std::string local = "Could not reach your local AI server (Ollama / LM Studio). Start it or switch to "
                              "Tindralux Credits in AI Settings.";
    const std::string auth = "Authentication failed. Check your Tindralux sign-in or API key in Settings → AI Assistant.";
    struct Case {
        std::string description;
        std::string expected;
    };
    // The user's text is chosen by words in the description, because the error kind is the same in
    // each row. A description that matches nothing is shown as it is.
    for (const auto& [description, expected] : std::vector<Case>{
             {"Failed to connect to 127.0.0.1 port 11434 after 0 ms: Couldn't connect to server", local},
             {"Connection refused", local},
             {"HTTP 401 Unauthorized", auth},
             {"invalid_api_key", auth},
             {"Something else broke", "Something else broke"},
         }) {
        EXPECT_EQ(ZarnAgentChatEngine::friendlyErrorMessage(ZarnHttpTransportError(ZarnHttpTransportError::Kind::other,
                                                                                    description),
                                                            language),
                  expected);
    }
    // A client error keeps its own text, even with status 401, while a transport error that
    // mentions 401 became the sign-in hint above.
    EXPECT_EQ(ZarnAgentChatEngine::friendlyErrorMessage(ZarnAIClientError::httpError(401, "nope"), ZarnLanguage::tr),
              "HTTP 401: nope");
    // Here the words are in lower case and the language is Turkish: the match holds for both
    // spellings, and the language affects just the text returned.
    EXPECT_EQ(ZarnAgentChatEngine::friendlyErrorMessage(ZarnHttpTransportError(ZarnHttpTransportError::Kind::other,
                                                                                "connection refused"),
                                                        ZarnLanguage::tr),
              "Yerel AI motoruna (Ollama / LM Studio) ulaşılamadı. Uygulamanın açık olduğundan emin olun veya AI "
              "Ayarları'ndan Tindralux Kredisi seçin.");
}
