/*
 * Drives QuorlithBridge against a fake agent browser on loopback and checks both sides of each
 * exchange: what the bridge returns or throws, and which requests reached the fake. A test sets
 * canned replies by path, builds a bridge from the fake's port and a temporary token folder, makes
 * the calls, then reads back the recorded requests. The fake's replies and records are shared with
 * the server's handler threads, so they sit behind one mutex. Token file rules and the parsing of
 * kernel socket tables are tested without a server. Lookups may release their agent after
 * returning, so those tests wait for pending releases before they count requests.
 */
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/JSON/ZarnJSONError.hpp"
#include "Support/LoopbackHttpServer.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnDomainErrorCapture.hpp"
#include "ZarnKit/Cloud/QuorlithBridge.hpp"

using nlohmann::json;

namespace {

// Nineteen characters, which clears the minimum of 16 that the token test pins down.
const std::string token = "qt-0123456789abcdef";

// A copy of one request's parts, so a test can inspect them after the httplib request object is
// gone.
struct ReceivedRequest {
    std::string method, path, body;
    std::multimap<std::string, std::string> headers;
    // Yields an empty string for an absent header, so a test cannot tell absent from empty. The
    // multimap compares names by case, unlike HTTP, so the name must be spelled as it was sent.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// The agent browser's stand-in on 127.0.0.1: a fixed reply per path, and every request kept.
class FakeBrowser {
public:
    // The handlers are registered before the server starts. They capture `this`, so the object has
    // to stay where it was built for as long as the server runs.
    FakeBrowser() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            // A path with no reply set gets this 404, which the bridge reports as a failure; an
            // unplanned request therefore shows up in the result as well as in the record.
            std::pair<int, std::string> reply{404, "not here"};
            {
                // Recording the request and picking the reply happen under one lock. The reply is
                // copied out, so the response below is filled without holding the mutex.
                std::lock_guard lock(mutex_);
                ReceivedRequest received{request.method, request.path, request.body, {}};
                for (const auto& [name, value] : request.headers) received.headers.emplace(name, value);
                received_.push_back(received);
                if (const auto found = replies_.find(request.path); found != replies_.end()) reply = found->second;
            }
            response.status = reply.first;
            response.set_content(reply.second, "application/json");
        };
        http_.server.Get(R"(/.*)", handler);
        http_.server.Post(R"(/.*)", handler);
        http_.start();
    }
    // The server stops before any member is destroyed. That matters because http_ is declared
    // first and so destroyed last, after the mutex and containers its handlers use.
    ~FakeBrowser() { http_.stop(); }
    int port() const { return http_.port(); }
    // Replaces an earlier reply for the same path, which lets one server run through a table of
    // cases. The path must match exactly and in decoded form; the method plays no part.
    void reply(const std::string& path, int status, const std::string& body) {
        std::lock_guard lock(mutex_);
        replies_[path] = {status, body};
    }
    // Returns a snapshot by value, so the caller can walk it without the lock while further
    // requests arrive.
    std::vector<ReceivedRequest> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Gives entries such as "POST /api/agent/open" in order of arrival. It takes no lock itself
    // because received() does, and locking the non-recursive mutex twice on one thread would be
    // undefined.
    std::vector<std::string> paths() {
        std::vector<std::string> list;
        for (const auto& request : received()) list.push_back(request.method + " " + request.path);
        return list;
    }

private:
    sorvik::test::LoopbackHttpServer http_;
    std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> replies_;
    std::vector<ReceivedRequest> received_;
};

// Makes a folder holding a file named "token" and returns the folder, which is what the bridge is
// given. The explicit chmod fixes the mode exactly, whatever the umask left when the file was
// written.
std::filesystem::path tokenFolder(const std::string& contents, mode_t mode = 0600) {
    const auto folder = sorvik::test::makeTemporaryDirectory("quorlith");
    sorvik::test::writeFile(folder / "token", contents);
    ::chmod((folder / "token").c_str(), mode);
    return folder;
}

// A port on which nothing listens.
int closedPort() {
    // The socket is bound but not put into the listening state, so once it is closed a connection
    // to its port is refused.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero initialisation leaves sin_port at 0, which asks the kernel to choose a free port;
    // getsockname then reads back which one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

// No request is made here, so port 1 is a mere filler. A token counts when the trimmed text has at
// least 16 characters, is valid text and lies in a file closed to group and others.
TEST(QuorlithBridge, ReadsOnlyAPrivateTokenOfSixteenCharactersOrMore) {
    struct Case {
        std::string contents;
        mode_t mode;
        std::optional<std::string> token;
    };
    // The pair "123456789012345" (15 characters, refused) and "1234567890123456" (16, accepted)
    // marks the length limit. Mode 0400 passes because the owner can still read, while 0644, 0640
    // and 0604 each open the file to group, others or both. The bytes FF FE cannot occur in UTF-8,
    // so that content is refused although it is long enough.
    const std::vector<Case> cases{
        {"\n  " + token + "  \n\n", 0600, token},
        {"123456789012345", 0600, std::nullopt},
        {"1234567890123456", 0600, "1234567890123456"},
        {" \n\t ", 0600, std::nullopt},
        {token, 0400, token},
        {token, 0644, std::nullopt},
        {token, 0640, std::nullopt},
        {token, 0604, std::nullopt},
        {"\xff\xfe" + token, 0600, std::nullopt},
    };
    for (const auto& item : cases) {
        QuorlithBridge bridge(1, tokenFolder(item.contents, item.mode), ZarnCurlHttpSession::shared());
        EXPECT_EQ(bridge.readToken(), item.token) << item.contents << " mode " << std::oct << item.mode;
    }

    // A directory in the token's place must read as no token, not raise an error.
    const auto folder = sorvik::test::makeTemporaryDirectory("quorlith-dir");
    std::filesystem::create_directory(folder / "token");
    EXPECT_EQ(QuorlithBridge(1, folder, ZarnCurlHttpSession::shared()).readToken(), std::nullopt);

    // Changing a file's owner to another user takes root, so this part is left out otherwise. Root
    // could read the file anyway, so an empty result here must come from the ownership check.
    if (::geteuid() == 0) {
        const auto foreign = tokenFolder(token);
        ASSERT_EQ(::chown((foreign / "token").c_str(), 65534, 65534), 0);
        EXPECT_EQ(QuorlithBridge(1, foreign, ZarnCurlHttpSession::shared()).readToken(), std::nullopt);
    }
}

TEST(QuorlithBridge, DefaultFoldersFallBackToTheLegacyToken) {
    // The test works in the shared test home, and the first readToken() below expects neither
    // folder to hold a token yet.
    const auto home = sorvik::test::homeDirectory();
    QuorlithBridge bridge(1, std::nullopt, ZarnCurlHttpSession::shared());
    EXPECT_EQ(bridge.tokenFileURL(), home / ".quorlith/token");
    EXPECT_EQ(bridge.legacyFallbackDirectoryURL(), home / ".pellucor");
    EXPECT_EQ(bridge.readToken(), std::nullopt);

    sorvik::test::writeFile(home / ".pellucor/token", "legacy-token-0123456789\n");
    ::chmod((home / ".pellucor/token").c_str(), 0600);
    // The same bridge returned nothing a moment ago, so a miss must not be remembered either.
    EXPECT_EQ(bridge.readToken(), "legacy-token-0123456789");
    // A rewritten file is read afresh; the new folder goes first.
    sorvik::test::writeFile(home / ".quorlith/token", token);
    ::chmod((home / ".quorlith/token").c_str(), 0600);
    EXPECT_EQ(bridge.readToken(), token);
    // Both folders are removed so that a later test using the default folders does not pick up
    // these tokens.
    std::filesystem::remove_all(home / ".quorlith");
    std::filesystem::remove_all(home / ".pellucor");

    // A folder given means no legacy folder.
    EXPECT_EQ(QuorlithBridge(1, home, ZarnCurlHttpSession::shared()).legacyFallbackDirectoryURL(), std::nullopt);
}

// Health is running only for status 200 with a JSON object whose "ok" is the boolean true. The
// version is optional: a number such as 7 is dropped without making the browser count as down.
TEST(QuorlithBridge, HealthNeedsStatus200AndOkTrue) {
    FakeBrowser browser;
    QuorlithBridge bridge(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared());
    struct Case {
        int status;
        std::string body;
        QuorlithBridge::Health health;
    };
    // Several cases differ from a good reply in a single point: 201 and 503 carry a right body
    // with a wrong status, and "true" as a string is not the boolean.
    const std::vector<Case> cases{
        {200, R"({"ok":true,"version":"2.4.1"})", {true, "2.4.1"}},
        {200, R"({"ok":true,"version":7})", {true, std::nullopt}},
        {200, R"({"ok":true})", {true, std::nullopt}},
        {204, "", {}},
        {200, R"({"ok":false,"version":"2.4.1"})", {}},
        {200, R"({"ok":"true"})", {}},
        {200, "<html>ok</html>", {}},
        {201, R"({"ok":true})", {}},
        {503, R"({"ok":true})", {}},
    };
    for (const auto& item : cases) {
        browser.reply("/api/health", item.status, item.body);
        EXPECT_EQ(bridge.checkHealth(), item.health) << item.status << " " << item.body;
    }
    // The bridge had a readable token all along, so an empty Authorization header shows that the
    // health check leaves it out on purpose of the call and not for lack of one.
    for (const auto& request : browser.received()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "");
    }
    // A refused connection gives the default Health value and does not throw, so callers can poll
    // a browser that is not running.
    EXPECT_EQ(QuorlithBridge(closedPort(), std::nullopt, ZarnCurlHttpSession::shared()).checkHealth(),
              QuorlithBridge::Health{});
}

TEST(QuorlithBridge, CallSendsTheTokenAndTheBody) {
    FakeBrowser browser;
    browser.reply("/api/agent/open", 200, R"({"opened":true})");
    browser.reply("/api/agent/list", 200, R"([1,2])");
    QuorlithBridge bridge(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared());

    // The path lacks its leading slash here and must arrive with one. The expected object stands
    // in parentheses because the preprocessor splits macro arguments at commas inside braces.
    EXPECT_EQ(bridge.call("api/agent/open", "POST", json{{"agentId", "a1"}, {"url", "https://x.example/p?q=1"}}, 5),
              (json{{"opened", true}}));
    // A GET drops the body it is given, as the empty body of request 1 confirms below. The reply
    // [1,2] is valid JSON but no object, so the result is an empty object.
    EXPECT_EQ(bridge.call("/api/agent/list", "GET", json{{"ignored", true}}, 5), json::object());
    EXPECT_EQ(bridge.call("/api/agent/list", "POST", std::nullopt, 5), json::object());
    // The path stays a path: a query or a blank in it is encoded.
    EXPECT_THROW(bridge.call("/api/agent/open?x=1 y", "POST", std::nullopt, 5), ZarnDomainError);

    // The throwing call counts too: it reached the server and failed on the fake's 404, which
    // makes four requests. The assertion stops the test before the indexing below could run past
    // the end.
    const auto received = browser.received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].path, "/api/agent/open");
    EXPECT_EQ(received[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(received[0].body), (json{{"agentId", "a1"}, {"url", "https://x.example/p?q=1"}}));
    EXPECT_EQ(received[1].method, "GET");
    EXPECT_EQ(received[1].body, "");
    EXPECT_EQ(received[2].body, "");
    // httplib splits the target at a bare "?" and decodes the path afterwards. Finding "?x=1 y"
    // inside the path therefore proves that the bridge sent the question mark percent-encoded.
    EXPECT_EQ(received[3].path, "/api/agent/open?x=1 y");
    // httplib's server adds this header itself from the peer address, so it shows that the
    // connection came over IPv4 loopback.
    EXPECT_EQ(received[3].header("REMOTE_ADDR"), "127.0.0.1");
}

// The HTTP status becomes the error code. The description is the reply's "error" when that is a
// string, and "HTTP <status>" otherwise.
TEST(QuorlithBridge, CallFailuresCarryTheStatusAndTheBrowsersMessage) {
    FakeBrowser browser;
    browser.reply("/a", 404, "Not Found");
    browser.reply("/b", 409, R"({"error":"Agent a1 is busy"})");
    browser.reply("/c", 500, R"({"error":""})");
    browser.reply("/d", 400, R"({"error":{"message":"nested"}})");
    QuorlithBridge bridge(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared());
    struct Case {
        std::string path;
        std::int64_t code;
        std::string description;
    };
    // "/a" is not JSON and "/d" has an object under "error", so both fall back to the status text.
    // "/c" has an empty string, which is still a string and is kept as it is.
    for (const auto& item : std::vector<Case>{{"/a", 404, "HTTP 404"},
                                              {"/b", 409, "Agent a1 is busy"},
                                              {"/c", 500, ""},
                                              {"/d", 400, "HTTP 400"}}) {
        const auto error = captureDomainError([&] { bridge.call(item.path, "POST", json::object(), 5); });
        EXPECT_EQ(error.domain(), "QuorlithBridge");
        EXPECT_EQ(error.code(), item.code) << item.path;
        EXPECT_EQ(error.description(), item.description) << item.path;
    }

    // "short" has five characters and so counts as no token. The 401 is raised by the bridge
    // itself, as the fake has no such reply for "/a".
    const auto missing = captureDomainError([&] {
        QuorlithBridge(browser.port(), tokenFolder("short"), ZarnCurlHttpSession::shared()).call("/a", "GET", {}, 5);
    });
    EXPECT_EQ(missing.code(), 401);
    EXPECT_EQ(missing.description(), "Quorlith API token not found (~/.quorlith/token).");
    // A token readable by others gives the same 401 as a missing one.
    const auto loose = captureDomainError([&] {
        QuorlithBridge(browser.port(), tokenFolder(token, 0644), ZarnCurlHttpSession::shared()).call("/a", "GET", {}, 5);
    });
    EXPECT_EQ(loose.code(), 401);
    // The four requests are those of the table above; the two calls without a usable token sent
    // nothing.
    EXPECT_EQ(browser.received().size(), 4u);

    // Transport failures and unencodable bodies pass through as they are.
    QuorlithBridge offline(closedPort(), tokenFolder(token), ZarnCurlHttpSession::shared());
    // The type differs from the domain error on purpose of the check: a caller must catch
    // transport failures separately from error replies.
    EXPECT_THROW(offline.call("/a", "GET", {}, 2), ZarnHttpTransportError);
    EXPECT_THROW(bridge.call("/a", "POST", json{{"bad", "\xff"}}, 2), ZarnJSONError);
}

// Before it sends the token, the bridge looks up who owns the listener on its port. The last
// constructor argument replaces the folder of kernel socket tables, so another user's listener can
// be imitated without a second account.
TEST(QuorlithBridge, RefusesToSendTheTokenToAnotherUsersListener) {
    FakeBrowser browser;
    browser.reply("/a", 200, "{}");
    // The kernel's tables as another user's browser on the port would leave them.
    const auto tables = sorvik::test::makeTemporaryDirectory("net");
    const std::string header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    // Four hex digits and the terminator fit with room to spare, as a port is at most 65535
    // (FFFF). Port 47243, for instance, becomes "B88B", the upper-case form the kernel's table
    // uses.
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, "%04X", browser.port());
    sorvik::test::writeFile(tables / "tcp", header + "   0: 0100007F:" + portHex +
                                                " 00000000:0000 0A 00000000:00000000 00:00000000 00000000  4242        0 81 1 0\n");
    // A header alone means no IPv6 listener, so the refusal below rests on the row in "tcp".
    sorvik::test::writeFile(tables / "tcp6", header);
    QuorlithBridge foreign(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared(), tables);
    const auto error = captureDomainError([&] { foreign.call("/a", "GET", {}, 5); });
    // The fake would have answered "/a" with 200, so the 403 comes from the bridge. The empty
    // record shows that it refused before sending anything.
    EXPECT_EQ(error.code(), 403);
    EXPECT_TRUE(browser.received().empty());
    // Tables that cannot be read count as a foreign listener.
    QuorlithBridge unknown(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared(), tables / "missing");
    EXPECT_EQ(captureDomainError([&] { unknown.call("/a", "GET", {}, 5); }).code(), 403);
    // The health check carries no token and still answers.
    browser.reply("/api/health", 200, R"({"ok":true})");
    EXPECT_TRUE(foreign.checkHealth().running);
}

// Works on table text directly, so the rules for which rows count can be tested without real
// sockets. Owners come back in row order.
TEST(QuorlithBridge, ListenerOwnersComeFromLoopbackListenersOnThePort) {
    const std::string tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:B88B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0\n"
        "   1: 00000000:B88B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1001        0 2 1 0\n"
        "   2: 0200007F:B88B 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 3 1 0\n"
        "   3: 0100007F:B88B 0100007F:D715 01 00000000:00000000 00:00000000 00000000  1003        0 4 1 0\n"
        "   4: 0100007F:B88C 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1004        0 5 1 0\n"
        "   5: 0100007F:B88B 00000000:0000 0A garbage\n"
        "   6: 0100007F:ZZZZ 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1006        0 7 1 0\n";
    EXPECT_EQ(QuorlithBridge::loopbackListenerOwners(tcp, 0xB88B), (std::vector<uid_t>{1000, 1001}));
    const std::string tcp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000000000000:B88B 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  2000        0 1 1 0\n"
        "   1: 0000000000000000FFFF00000100007F:B88B 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  2001        0 2 1 0\n"
        "   2: 00000000000000000000000001000000:B88B 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  2002        0 3 1 0\n";
    EXPECT_EQ(QuorlithBridge::loopbackListenerOwners(tcp6, 0xB88B), (std::vector<uid_t>{2000, 2001}));
    EXPECT_TRUE(QuorlithBridge::loopbackListenerOwners("", 1).empty());
}

// The lookup opens an ephemeral agent, takes the text from the open reply or asks for a snapshot,
// and releases the agent in either outcome.
TEST(QuorlithBridge, LookupReturnsTheCompactTextAndAlwaysReleases) {
    struct Case {
        std::string openReply;
        std::optional<std::pair<int, std::string>> snapshotReply;  // none: no snapshot request expected
        std::string text;                                           // empty: the lookup fails
    };
    const std::string url = "https://news.example/today";
    // The cases walk down the fallbacks: compactText of the open reply, compactText of the
    // snapshot, its plain text, then a fixed sentence naming the URL. An empty string counts as
    // missing at each step. In the last case the open reply is not JSON, yet its status 200 counts
    // as opened, so the failing snapshot must still be followed by a release.
    const std::vector<Case> cases{
        {R"({"snapshot":{"compactText":"PAGE: News"}})", std::nullopt, "PAGE: News"},
        {R"({"snapshot":{"compactText":""}})", std::pair{200, std::string(R"({"compactText":"from snapshot"})")}, "from snapshot"},
        {R"({"snapshot":"PAGE"})", std::pair{200, std::string(R"({"compactText":"","text":"plain text"})")}, "plain text"},
        {"{}", std::pair{200, std::string(R"({"text":""})")}, "Loaded " + url + " via Quorlith."},
        {"not json", std::pair{500, std::string(R"({"error":"snapshot failed"})")}, ""},
    };
    for (const auto& item : cases) {
        FakeBrowser browser;
        browser.reply("/api/agent/open", 200, item.openReply);
        browser.reply("/api/agent/release", 200, "{}");
        if (item.snapshotReply) browser.reply("/api/agent/snapshot", item.snapshotReply->first, item.snapshotReply->second);
        QuorlithBridge bridge(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared());
        if (item.text.empty()) {
            const auto error = captureDomainError([&] { bridge.ephemeralWebLookup(url, "agent-7"); });
            EXPECT_EQ(error.code(), 500);
            EXPECT_EQ(error.description(), "snapshot failed");
        } else {
            EXPECT_EQ(bridge.ephemeralWebLookup(url, "agent-7"), item.text);
        }
        // The release may still be on its way when the lookup returns or throws. Without this wait
        // the count and received().back() below would depend on timing.
        bridge.waitForPendingReleases();
        const auto received = browser.received();
        // Open and release make two requests, and a snapshot between them makes three.
        ASSERT_EQ(received.size(), item.snapshotReply ? 3u : 2u) << item.openReply;
        // Comparing whole objects also catches a key that was added or lost, which single lookups
        // would miss.
        EXPECT_EQ(json::parse(received[0].body),
                  (json{{"agentId", "agent-7"}, {"url", url}, {"ephemeral", true}, {"snapshot", true},
                        {"tokenMode", "max"}, {"focus", false}, {"aiClient", "tavrenel"}}));
        if (item.snapshotReply) {
            EXPECT_EQ(received[1].path, "/api/agent/snapshot");
            EXPECT_EQ(json::parse(received[1].body), (json{{"agentId", "agent-7"}, {"format", "compact"}}));
        }
        EXPECT_EQ(received.back().path, "/api/agent/release");
        // Unlike a link opened for the user, a lookup asks for its profile to be deleted as well.
        EXPECT_EQ(json::parse(received.back().body), (json{{"agentId", "agent-7"}, {"deleteProfile", true}}));
    }

    // A failed open releases nothing.
    FakeBrowser browser;
    browser.reply("/api/agent/open", 403, R"({"error":"Agent limit reached"})");
    QuorlithBridge bridge(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared());
    EXPECT_EQ(captureDomainError([&] { bridge.ephemeralWebLookup("https://a.example", "x"); }).description(),
              "Agent limit reached");
    // Waiting first gives a wrongly queued release the time to arrive, so the single path below is
    // real evidence that none was sent.
    bridge.waitForPendingReleases();
    EXPECT_EQ(browser.paths(), (std::vector<std::string>{"POST /api/agent/open"}));
}

// The link goes through health check, open and release in that order, and a failure in the first
// two ends it with false. The release comes after the page is open, so its failure (status 500 in
// the second case) does not change the answer.
TEST(QuorlithBridge, OpenExternalLinkAnswersWhetherTheBrowserTookIt) {
    struct Case {
        int healthStatus, openStatus, releaseStatus;
        bool taken;
        std::vector<std::string> paths;
    };
    const std::vector<std::string> all{"GET /api/health", "POST /api/agent/open", "POST /api/agent/release"};
    const std::vector<Case> cases{
        {200, 200, 200, true, all},
        {200, 200, 500, true, all},
        {200, 409, 200, false, {"GET /api/health", "POST /api/agent/open"}},
        {503, 200, 200, false, {"GET /api/health"}},
    };
    for (const auto& item : cases) {
        FakeBrowser browser;
        browser.reply("/api/health", item.healthStatus, R"({"ok":true})");
        browser.reply("/api/agent/open", item.openStatus, "{}");
        browser.reply("/api/agent/release", item.releaseStatus, "{}");
        QuorlithBridge bridge(browser.port(), tokenFolder(token), ZarnCurlHttpSession::shared());
        EXPECT_EQ(bridge.openExternalLink("https://docs.example/a", "agent-2", true), item.taken);
        // There is no wait for pending releases here, so the comparison also requires the release
        // to have arrived before openExternalLink returns.
        EXPECT_EQ(browser.paths(), item.paths);
        const auto received = browser.received();
        // The cases stop after one, two or three requests, so each body is checked only if its
        // request was made.
        if (received.size() >= 2) {
            EXPECT_EQ(json::parse(received[1].body), (json{{"agentId", "agent-2"}, {"url", "https://docs.example/a"},
                                                           {"focus", true}, {"aiClient", "tavrenel"}}));
        }
        // The body holds the agent id alone, without deleteProfile, in contrast to the release
        // after a lookup.
        if (received.size() == 3) {
            EXPECT_EQ(json::parse(received[2].body), (json{{"agentId", "agent-2"}}));
        }
    }
    // With nothing listening the answer is false and not an exception, which lets the caller fall
    // back to another way of opening the link.
    EXPECT_FALSE(QuorlithBridge(closedPort(), tokenFolder(token), ZarnCurlHttpSession::shared())
                     .openExternalLink("https://a.example", "x", false));
}

} // namespace
