/*
 * Runs ZarnAIClient against an HTTP server inside the test process and checks what it sends, what
 * text it returns, which errors it raises and when it reports a billing balance. Most cases set a
 * canned reply on a ChatFixture, call complete or drain a completeStreaming stream, then compare
 * the result or the requests the server recorded. The reply has to be set before the call, because
 * the server's handler reads it while the call is running. Error parsing and balance extraction
 * are also driven directly with tables, without a server. The cancellation case uses its own slow
 * server, and the last case replaces the network with a session object.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnAITestServer.hpp"
#include "ZarnKit/Cloud/ZarnAIClient.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"

using nlohmann::json;
using sorvik::test::ZarnAITestServer;

namespace {

// One fake back-end on 127.0.0.1 serving all three chat paths, and an account manager whose
// gateway is that server (with a saved token unless a case removes it).
struct ChatFixture {
    // The handlers capture this, which stays valid because the mutex member makes the fixture
    // impossible to copy or move. The account manager is built last, since its gateway is the base
    // URL read after the server has started.
    explicit ChatFixture(bool savedToken = true) {
        server.post("/api/chat", [this](const httplib::Request&, httplib::Response& response) { answer(response); });
        server.post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& response) { answer(response); });
        server.post("/v1/ai/chat/completions", [this](const httplib::Request&, httplib::Response& response) { answer(response); });
        server.start();
        accountManager = std::make_shared<ZarnCreditsAccountManager>(sorvik::test::makeTemporaryDirectory("account"),
                                                                     std::nullopt, server.baseURL());
        if (savedToken) accountManager->saveToken("saved-token");
    }

    // Runs on a thread of the HTTP server, hence the lock. The reply is not used up: it is served
    // again on any of the three paths until reply replaces it, so one setting can answer a whole
    // request and then a streamed one.
    void answer(httplib::Response& response) {
        std::lock_guard lock(mutex);
        response.status = status;
        for (const auto& [name, value] : replyHeaders) response.set_header(name, value);
        response.set_content(replyBody, contentType);
    }
    // Replaces the four parts under one lock, so a handler cannot mix an old status with a new
    // body. Left-out headers and type go back to the defaults, so balance headers from an earlier
    // step in the same test do not linger.
    void reply(int newStatus, std::string body, std::vector<std::pair<std::string, std::string>> headers = {},
               std::string type = "application/json") {
        std::lock_guard lock(mutex);
        status = newStatus;
        replyBody = std::move(body);
        replyHeaders = std::move(headers);
        contentType = std::move(type);
    }

    // The client takes a full endpoint URL, path included. The path differs by provider, so a
    // request built for one back-end also lands on that back-end's own route.
    ZarnAIConfig config(ZarnAIProvider provider) const {
        const char* path = provider == ZarnAIProvider::ollamaLocal ? "/api/chat"
                           : provider == ZarnAIProvider::openAI  ? "/v1/chat/completions"
                                                                  : "/v1/ai/chat/completions";
        return {provider, server.baseURL() + path, "model-x"};
    }
    // By default the billing callback is empty, which is a case of its own: the balance then goes
    // to an account store if one is given. The session is null here, yet requests still reach the
    // server over HTTP.
    ZarnAIClient client(ZarnAIClient::BillingUpdate onBilling = {}) const {
        return ZarnAIClient(nullptr, accountManager, std::move(onBilling));
    }

    ZarnAITestServer server;
    std::shared_ptr<ZarnCreditsAccountManager> accountManager;
    std::mutex mutex;
    // Served when a case sends a request without calling reply first.
    int status = 200;
    std::string replyBody = R"({"choices":[{"message":{"content":" Hello "}}]})";
    std::vector<std::pair<std::string, std::string>> replyHeaders;
    std::string contentType = "application/json";
};

// Takes the stream by value, so it is gone once the call is over. An empty optional from next ends
// the loop; an error thrown by next leaves through here and the fragments gathered so far are
// lost.
std::vector<std::string> drain(ZarnAIStream stream) {
    std::vector<std::string> fragments;
    while (auto fragment = stream.next()) fragments.push_back(*fragment);
    return fragments;
}

// Catches the client's own error type alone. A transport error or anything else passes through and
// fails the test instead of being mistaken for a kind.
ZarnAIClientError::Kind failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ZarnAIClientError& error) {
        return error.kind();
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned. A caller that happens to expect emptyResponse fails all the same, because the
    // failure is already recorded.
    ADD_FAILURE() << "no ZarnAIClientError";
    return ZarnAIClientError::Kind::emptyResponse;
}

} // namespace

TEST(ZarnAIClient, BuildsEachBackEndsRequest) {
    struct Case {
        ZarnAIProvider provider;
        std::optional<std::string> key;
        bool stream;
        std::string authorization;  // empty: none
        bool appHeader;
        // Three states: absent means the body must have no "stream" key, while false means the key
        // must be there and be false. A whole Ollama request needs the explicit false, since that
        // API streams unless told otherwise.
        std::optional<bool> streamFlag;
        bool acceptsEvents;
    };
    // The keys cover the credential rules: Ollama sends no Authorization even when given a key, "
    // sk-own \n" is trimmed to "sk-own", and for credits a blank key counts as none, so the saved
    // token is used, while a real key wins over it.
    for (const auto& [provider, key, stream, authorization, appHeader, streamFlag, acceptsEvents] : std::vector<Case>{
             {ZarnAIProvider::ollamaLocal, "ignored", false, "", false, false, false},
             {ZarnAIProvider::ollamaLocal, std::nullopt, true, "", false, true, false},
             {ZarnAIProvider::openAI, " sk-own \n", false, "Bearer sk-own", false, std::nullopt, false},
             {ZarnAIProvider::openAI, "sk-own", true, "Bearer sk-own", false, true, true},
             {ZarnAIProvider::tindraluxCredits, std::nullopt, false, "Bearer saved-token", true, std::nullopt, false},
             {ZarnAIProvider::tindraluxCredits, "  ", true, "Bearer saved-token", true, true, true},
             {ZarnAIProvider::tindraluxCredits, "own-key", false, "Bearer own-key", true, std::nullopt, false},
         }) {
        // A new server for each row, so the single recorded request below belongs to this row.
        ChatFixture fixture;
        fixture.reply(200, stream ? "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\n"
                                  : R"({"choices":[{"message":{"content":"x"}}]})",
                      {}, stream ? "text/event-stream" : "application/json");
        // Ollama streams bare JSON objects, one to a line, without the "data:" prefix of
        // server-sent events, so the event-stream reply set above has to be replaced.
        if (provider == ZarnAIProvider::ollamaLocal && stream) {
            fixture.reply(200, R"({"message":{"content":"x"},"done":true})" "\n", {}, "application/x-ndjson");
        }
        const auto client = fixture.client([](const ZarnAIBillingBalance&) {});
        const auto config = fixture.config(provider);
        if (stream) {
            EXPECT_EQ(drain(client.completeStreaming("Be brief.", "", config, key)), std::vector<std::string>{"x"});
        } else {
            EXPECT_EQ(client.complete("Be brief.", "", config, key), "x");
        }
        const auto requests = fixture.server.requests();
        // An assertion rather than an expectation, because requests[0] is read next and would be
        // out of range if nothing had been sent.
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        const std::string label = std::string(provider.rawValue()) + (stream ? " streamed" : " whole");
        EXPECT_EQ(request.header("Content-Type"), "application/json") << label;
        EXPECT_EQ(request.header("Authorization"), authorization) << label;
        EXPECT_EQ(request.hasHeader("X-Tindral-App"), appHeader) << label;
        if (appHeader) {
            EXPECT_EQ(request.header("X-Tindral-App"), ZarnCreditsAccountManager::currentAppHeader());
        }
        // Compares two truth values, so a row fails both when the event-stream Accept header is
        // missing and when it is sent without being wanted.
        EXPECT_EQ(request.header("Accept") == "text/event-stream", acceptsEvents) << label;

        const auto body = json::parse(request.body);
        EXPECT_EQ(body["model"], "model-x");
        // The empty user text must still go out as a second message with empty content, not be
        // dropped.
        EXPECT_EQ(body["messages"], json::parse(R"([{"role":"system","content":"Be brief."},{"role":"user","content":""}])"));
        // The key is looked for first because body is const, and reading a missing key of a const
        // json object is undefined. A missing key becomes an empty optional, which differs from
        // false.
        EXPECT_EQ(body.contains("stream") ? std::optional<bool>(body["stream"].get<bool>()) : std::nullopt, streamFlag)
            << label;
    }
}

TEST(ZarnAIClient, RefusesBeforeSendingWhenEndpointOrCredentialIsMissing) {
    ChatFixture fixture;
    ChatFixture noToken(false);
    const auto client = fixture.client();
    using Kind = ZarnAIClientError::Kind;
    auto otherOrigin = fixture.config(ZarnAIProvider::tindraluxCredits);
    // Same port and path as the gateway, with only the host name changed. Both names reach this
    // machine, so a comparison by resolved address would wrongly treat them as one origin and send
    // the saved token.
    otherOrigin.endpointURL = "http://localhost:" + std::to_string(fixture.server.port()) + "/v1/ai/chat/completions";

    // Endpoint and key are both missing here, and the expected kind is invalidEndpoint, which
    // fixes the order of the checks: the endpoint comes before the credential.
    EXPECT_EQ(failureOf([&] { client.complete("s", "u", {ZarnAIProvider::openAI, "", "m"}, std::nullopt); }),
              Kind::invalidEndpoint);
    EXPECT_EQ(failureOf([&] { client.complete("s", "u", {ZarnAIProvider::openAI, "file:///etc/passwd", "m"}, "k"); }),
              Kind::invalidEndpoint);
    // The endpoint is good this time, so the blank key is what gets reported: " \t" counts as no
    // key.
    EXPECT_EQ(failureOf([&] { client.complete("s", "u", fixture.config(ZarnAIProvider::openAI), " \t"); }),
              Kind::missingAPIKey);
    EXPECT_EQ(failureOf([&] {
                  noToken.client().complete("s", "u", noToken.config(ZarnAIProvider::tindraluxCredits), std::nullopt);
              }),
              Kind::missingAPIKey);
    // The saved token belongs to the gateway's origin only (here: same host under another name).
    EXPECT_EQ(failureOf([&] { client.complete("s", "u", otherOrigin, std::nullopt); }), Kind::missingAPIKey);
    // A key never travels in the clear beyond this machine.
    EXPECT_EQ(failureOf([&] {
                  // Plain http is refused for this host although the fixture's own http address is
                  // accepted in other cases, so the rule depends on the host and not on the scheme
                  // alone.
                  client.complete("s", "u", {ZarnAIProvider::openAI, "http://api.example.com/v1/chat/completions", "m"},
                                  "sk");
              }),
              Kind::invalidEndpoint);
    // Covers both servers, so a refusal that came only after a request had gone out would show up
    // here.
    EXPECT_EQ(fixture.server.requestCount() + noToken.server.requestCount(), 0u);

    // Failures end a stream the same way.
    auto stream = client.completeStreaming("s", "u", fixture.config(ZarnAIProvider::openAI), std::nullopt);
    // The stream is created outside failureOf: completeStreaming itself must not throw, and the
    // missing key comes to light at the first call to next.
    EXPECT_EQ(failureOf([&] { stream.next(); }), Kind::missingAPIKey);
}

TEST(ZarnAIClient, ReadsWholeRepliesOfEveryShape) {
    struct Case {
        std::string body;
        std::optional<std::string> content;  // none: emptyResponse
    };
    // Blank content is a successful empty answer, not emptyResponse. Text parts are joined by a
    // line break and parts without text are skipped, so "a", an image and " b" give "a\n b". If
    // the first choice has no usable text, the top-level message is tried, then "response". The
    // rows go through the Ollama provider, so the "choices" shape is read there as well.
    for (const auto& [body, content] : std::vector<Case>{
             {R"({"choices":[{"message":{"content":" \n "}}]})", ""},
             {R"({"choices":[{"message":{"content":[{"text":"a"},{"type":"image"},{"text":" b "}]}}]})", "a\n b"},
             {R"({"choices":[{"message":{"content":[{"type":"image"}]}}],"message":{"content":"top"}})", "top"},
             {R"({"choices":[],"message":{"content":" ollama "}})", "ollama"},
             {R"({"response":" legacy "})", "legacy"},
             {R"({"choices":[{"message":{"content":5}}]})", std::nullopt},
             {R"([1])", std::nullopt},
             {"not json", std::nullopt},
         }) {
        ChatFixture fixture;
        fixture.reply(200, body);
        const auto client = fixture.client();
        // Tests whether a value is present, not whether it is empty: the first row expects an
        // empty string and must take this branch.
        if (content) {
            EXPECT_EQ(client.complete("s", "u", fixture.config(ZarnAIProvider::ollamaLocal), std::nullopt), *content)
                << body;
        } else {
            EXPECT_EQ(failureOf([&] { client.complete("s", "u", fixture.config(ZarnAIProvider::ollamaLocal), {}); }),
                      ZarnAIClientError::Kind::emptyResponse)
                << body;
        }
    }
}

TEST(ZarnAIClient, TurnsFailedRepliesIntoTypedErrors) {
    struct Case {
        long status;
        std::string body;
        ZarnAIClientError expected;
    };
    const std::string long1000(1000, 'm');
    // A 402 becomes appBudgetExceeded when the marker is in the error code or, in any letter case,
    // in plain text; otherwise it is insufficientCredits. For other statuses the text comes from
    // the message, then the type if the message is empty, then the trimmed raw body. Text is cut
    // to 300 characters, so 1000 become 300, and bytes that are not valid UTF-8 give an empty
    // text. The numeric code 7 must not upset the parsing.
    for (const auto& [status, body, expected] : std::vector<Case>{
             {402, R"({"error":{"code":"app_budget_exceeded","message":"Daily cap","app":"Sorvik"}})",
              ZarnAIClientError::appBudgetExceeded("Sorvik", "Daily cap")},
             {402, "Refused: APP_BUDGET_EXCEEDED", ZarnAIClientError::appBudgetExceeded(std::nullopt, std::nullopt)},
             {402, "", ZarnAIClientError::insufficientCredits(std::nullopt)},
             {402, R"({"message":"Top up","code":7})", ZarnAIClientError::insufficientCredits("Top up")},
             {500, R"({"error":"overloaded"})", ZarnAIClientError::httpError(500, "overloaded")},
             {404, "", ZarnAIClientError::httpError(404, "")},
             {400, R"({"error":{"type":"invalid_request","message":""}})",
              ZarnAIClientError::httpError(400, "invalid_request")},
             {503, "  busy \n", ZarnAIClientError::httpError(503, "busy")},
             {500, "{\"message\":\"" + long1000 + "\"}", ZarnAIClientError::httpError(500, std::string(300, 'm'))},
             {500, std::string("\xff\xfe", 2), ZarnAIClientError::httpError(500, "")},
         }) {
        EXPECT_EQ(ZarnAIClient::parseHTTPError(status, body), expected) << status << " " << body.substr(0, 60);
    }

    // Through the wire: a 402 never becomes an HTTP error, and no balance is reported with it.
    ChatFixture fixture;
    // The balance header is sent along on purpose, so the zero count at the end shows that it was
    // ignored, not that there was none.
    fixture.reply(402, R"({"error":{"code":"app_budget_exceeded"}})", {{"X-Tindral-Available-Usd", "1"}});
    int balances = 0;
    const auto client = fixture.client([&](const ZarnAIBillingBalance&) { ++balances; });
    EXPECT_EQ(failureOf([&] { client.complete("s", "u", fixture.config(ZarnAIProvider::tindraluxCredits), {}); }),
              ZarnAIClientError::Kind::appBudgetExceeded);
    // Draining is needed because a stream raises its error from next, not when it is created.
    EXPECT_EQ(failureOf([&] { drain(client.completeStreaming("s", "u", fixture.config(ZarnAIProvider::tindraluxCredits), {})); }),
              ZarnAIClientError::Kind::appBudgetExceeded);
    EXPECT_EQ(balances, 0);
}

TEST(ZarnAIClient, ReadsTheBalanceFromBodyThenHeadersPartByPart) {
    struct Case {
        json object;
        ZarnHttpHeaders headers;
        ZarnAIBillingBalance expected;
    };
    // Dollars and credits are settled separately, so one may come from the body and the other from
    // a header: the fourth row takes 4 dollars from the header and 900 credits from the body.
    // Within the body, available_usd beats available_micros, and 2500000 micros are 2.5 dollars.
    // Numbers may be text with blanks or a plus sign, but booleans, infinities, NaN and an
    // overflowing "1e400" leave that part empty.
    for (const auto& [object, headers, expected] : std::vector<Case>{
             {json{{"tindralux_billing", {{"available_micros", 2500000}}}}, {}, {2.5, std::nullopt}},
             {json{{"tindralux_billing", {{"available_usd", "3"}, {"available_micros", 1}}}}, {}, {3.0, std::nullopt}},
             {json::object(), {{"x-tindral-available-usd", "  12.5 \n"}}, {12.5, std::nullopt}},
             {json{{"tindralux_billing", {{"credits_available", 900}}}},
              {{"X-Tindral-Available-Usd", "4"}, {"X-Tindral-Credits-Available", "1"}},
              {4.0, 900.0}},
             {json{{"tindralux_billing", {{"available_usd", "inf"}, {"credits_available", "nan"}}}}, {}, {}},
             {json{{"tindralux_billing", {{"available_usd", true}, {"credits_available", "1e400"}}}}, {}, {}},
             {json{{"tindralux_billing", "not an object"}}, {{"x-tindral-credits-available", "+7"}}, {std::nullopt, 7.0}},
         }) {
        EXPECT_EQ(ZarnAIClient::extractBillingBalance(&headers, &object), expected) << object.dump();
    }
}

TEST(ZarnAIClient, HandsTheCreditsBalanceOnOnlyAfterSuccess) {
    ChatFixture fixture;
    std::vector<ZarnAIBillingBalance> balances;
    std::mutex mutex;
    // The lock lets the callback append from whichever thread it runs on.
    const auto client = fixture.client([&](const ZarnAIBillingBalance& balance) {
        std::lock_guard lock(mutex);
        balances.push_back(balance);
    });

    // A reply without content still reports its balance first.
    fixture.reply(200, "not json", {{"X-Tindral-Available-Usd", "5"}, {"X-Tindral-Credits-Available", "5000"}});
    EXPECT_EQ(failureOf([&] { client.complete("s", "u", fixture.config(ZarnAIProvider::tindraluxCredits), {}); }),
              ZarnAIClientError::Kind::emptyResponse);
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_EQ(balances[0], (ZarnAIBillingBalance{5.0, 5000.0}));

    // A stream: the dollars of the headers, the credits of the latest chunk.
    fixture.reply(200,
                  "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}],\"tindralux_billing\":{\"credits_available\":4990}}\n"
                  "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}],\"tindralux_billing\":{\"credits_available\":4980}}\n"
                  "data: [DONE]\n",
                  {{"X-Tindral-Available-Usd", "5"}, {"X-Tindral-Credits-Available", "5000"}}, "text/event-stream");
    EXPECT_EQ(drain(client.completeStreaming("s", "u", fixture.config(ZarnAIProvider::tindraluxCredits), {})),
              (std::vector<std::string>{"a", "b"}));
    // The stream adds a single report, although the headers and two chunks carried balances.
    // Credits went from 5000 to 4990 to 4980 and the last value counts; the dollars stay at 5
    // because no chunk replaced them.
    ASSERT_EQ(balances.size(), 2u);
    EXPECT_EQ(balances[1], (ZarnAIBillingBalance{5.0, 4980.0}));

    // Other back-ends never report one.
    fixture.reply(200, R"({"choices":[{"message":{"content":"x"}}],"tindralux_billing":{"available_usd":1}})");
    // The body does hold a billing object, so the unchanged count shows that the provider decides,
    // not the content.
    client.complete("s", "u", fixture.config(ZarnAIProvider::openAI), "sk");
    EXPECT_EQ(balances.size(), 2u);
}

TEST(ZarnAIClient, WithoutACallbackTheBalanceGoesToTheAccountStoreOnTheMainExecutor) {
    auto executor = std::make_shared<ZarnManualExecutor>();
    // The main executor is shared by the whole process, so the previous one is kept and put back
    // at the end. The manual one holds its work until runPending, which lets the test look at the
    // store before and after the balance is applied.
    auto previous = ZarnMainExecutor::setShared(executor);
    ChatFixture fixture;
    const auto store = ZarnCreditsAccountStore::create(fixture.accountManager, executor);
    fixture.reply(200, R"({"choices":[{"message":{"content":"x"}}],"tindralux_billing":{"available_micros":1500000}})");
    const ZarnAIClient client(nullptr, fixture.accountManager, {}, store);
    EXPECT_EQ(client.complete("s", "u", fixture.config(ZarnAIProvider::tindraluxCredits), {}), "x");
    // Without a profile 0 stands in, which also differs from 1500000. Seeing the new value here
    // would mean the store was changed directly from the client's call.
    EXPECT_NE(store->profile() ? store->profile()->availableMicros : 0, 1500000) << "applied off the main executor";
    executor->runPending();
    ASSERT_TRUE(store->profile());
    EXPECT_EQ(store->profile()->availableMicros, 1500000);

    // Tests that run later in this process would otherwise post their work to an executor that
    // nobody runs.
    ZarnMainExecutor::setShared(previous);
}

TEST(ZarnAIClient, StreamsOllamaLinesUntilTheDoneLine) {
    ChatFixture fixture;
    // The lines end in CRLF, so the carriage return must not spoil the JSON. The line marked done
    // still delivers its own text, "haba", and whatever follows it is dropped.
    fixture.reply(200,
                  R"({"message":{"content":"Mer"},"done":false})" "\r\n"
                  R"({"message":{"content":"haba"},"done":true})" "\r\n"
                  R"({"message":{"content":"never"},"done":false})" "\r\n",
                  {}, "application/x-ndjson");
    EXPECT_EQ(drain(fixture.client().completeStreaming("s", "u", fixture.config(ZarnAIProvider::ollamaLocal), {})),
              (std::vector<std::string>{"Mer", "haba"}));
}

TEST(ZarnAIClient, AStreamedErrorBodyIsReadOnlyToItsCap) {
    ChatFixture fixture;
    // The message sits behind 9000 bytes of padding, beyond what a streamed error reads. Parsing
    // the full body finds "late", as the next check shows, so the different result below comes
    // from the cut.
    const std::string body = "{\"pad\":\"" + std::string(9000, 'p') + "\",\"message\":\"late\"}";
    fixture.reply(500, body);
    const auto client = fixture.client();
    EXPECT_EQ(ZarnAIClient::parseHTTPError(500, body), ZarnAIClientError::httpError(500, "late"));
    try {
        drain(client.completeStreaming("s", "u", fixture.config(ZarnAIProvider::openAI), "sk"));
        FAIL() << "no error";
    } catch (const ZarnAIClientError& error) {
        // The cut body is no longer valid JSON, so the raw text is used and shortened to 300
        // characters: the 8 characters of the opening {"pad":" followed by 292 times "p".
        EXPECT_EQ(error, ZarnAIClientError::httpError(500, body.substr(0, 300)));
    }
}

TEST(ZarnAIClient, AWholeReplyLargerThanItsCapIsRefused) {
    ChatFixture fixture;
    // One byte over the cap, the smallest size that must be refused.
    fixture.reply(200, std::string(ZarnAIClient::maxReplyBytes + 1, ' '));
    try {
        // If the blanks were read in full they would fail as a reply without content, a
        // ZarnAIClientError, which the handler below does not catch. The test therefore passes
        // only if the transport stops the reply for its size.
        fixture.client().complete("s", "u", fixture.config(ZarnAIProvider::openAI), "sk");
        FAIL() << "accepted";
    } catch (const ZarnHttpTransportError& error) {
        EXPECT_EQ(error.kind(), ZarnHttpTransportError::Kind::replyTooLarge);
    }
}

TEST(ZarnAIClient, AConsumerThatStopsCancelsTheRequestAtOnce) {
    ZarnAITestServer server;
    // Written on the server's thread and polled by the test, so it has to be atomic.
    std::atomic<bool> disconnected = false;
    server.post("/v1/ai/chat/completions", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Tindral-Available-Usd", "9");
        response.set_chunked_content_provider("text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
            // Left alone, the stream would last about 5 seconds: 100 lines, 50 ms apart. That is
            // far beyond the 500 ms allowed below, so waiting for the reply to end cannot pass as
            // a cancellation.
            for (int index = 0; index < 100; ++index) {
                const std::string line = "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::to_string(index) +
                                         "\"}}]}\n";
                // A failed write is how the server learns that the client has gone; returning
                // false then ends the reply.
                if (!sink.write(line.data(), line.size())) {
                    disconnected = true;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            sink.done();
            return true;
        });
    });
    server.start();
    auto accountManager = std::make_shared<ZarnCreditsAccountManager>(sorvik::test::makeTemporaryDirectory("account"),
                                                                      std::nullopt, server.baseURL());
    accountManager->saveToken("t");
    int balances = 0;
    ZarnAIClient client(nullptr, accountManager, [&](const ZarnAIBillingBalance&) { ++balances; });
    const ZarnAIConfig config{ZarnAIProvider::tindraluxCredits, server.baseURL() + "/v1/ai/chat/completions", "m"};

    {
        auto stream = client.completeStreaming("s", "u", config, std::nullopt);
        EXPECT_EQ(stream.next(), "0");
        stream.cancel();
        // The end is reported as a normal end of stream and not as an error.
        EXPECT_EQ(stream.next(), std::nullopt) << "nothing after the stop";
        const auto start = std::chrono::steady_clock::now();
        // Assigning a new, idle stream destroys the old one inside the timed section, so the time
        // taken includes winding down the cancelled request.
        stream = ZarnAIStream([](std::stop_token, const std::function<void(std::string)>&) {});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "the request lingered";
    }
    {
        // Dropping the stream stops it just the same.
        auto stream = client.completeStreaming("s", "u", config, std::nullopt);
        EXPECT_EQ(stream.next(), "0");
    }
    // The server notices a closed connection only when it writes again, so allow up to 2 seconds,
    // 100 waits of 20 ms, and leave early once the flag is set.
    for (int wait = 0; wait < 100 && !disconnected; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(disconnected);
    // The reply carried a balance header for the credits provider, but neither stream ran to a
    // successful end, so nothing may be reported.
    EXPECT_EQ(balances, 0);
}

TEST(ZarnAIClient, StreamsThroughASessionThatOnlySendsWholeRequests) {
    // A session without streaming of its own gets the whole body handed on in one piece.
    struct WholeSession : ZarnHttpSession {
        ZarnHttpResponse send(const ZarnHttpRequest& request) override {
            // Keeps a copy of the request, so that its timeout and stop token can be checked after
            // the stream has ended.
            sent = request;
            return {200, {{"content-type", "text/event-stream"}},
                    "data: {\"choices\":[{\"delta\":{\"content\":\"one\"}}]}\r\n"
                    "data: {\"choices\":[{\"delta\":{\"content\":\" two\"}}]}\r\n"
                    "data: [DONE]\r\n"};
        }
        ZarnHttpRequest sent;
    };
    auto session = std::make_shared<WholeSession>();
    auto accountManager = std::make_shared<ZarnCreditsAccountManager>(sorvik::test::makeTemporaryDirectory("account"));
    const ZarnAIClient client(session, accountManager);
    // The session answers by itself, so the example host is never contacted. Fragments are passed
    // on untrimmed: " two" keeps its leading blank, unlike a whole reply, where outer blanks are
    // removed.
    EXPECT_EQ(drain(client.completeStreaming("s", "u", {ZarnAIProvider::openAI, "https://api.example.com/v1/chat", "m"},
                                             "sk")),
              (std::vector<std::string>{"one", " two"}));
    EXPECT_EQ(session->sent.timeout, std::chrono::seconds(180));
    // A token that can be stopped shows that the request is tied to the stream's cancellation even
    // when the session cannot stream.
    EXPECT_TRUE(session->sent.stopToken.stop_possible());
}
