/*
 * Drives the loopback sign-in over real sockets, with the tests acting as the browser. The loop
 * tests send raw requests to a listener served on another thread and judge the outcome by the
 * reply bytes and by a future that holds either a hit or a ZarnCreditsError. The later tests run
 * the manager's whole sign-in against a fake gateway: the announced address yields the port and
 * state that the browser's callback must carry. Several tests compare the open descriptors before
 * and after, so whatever they own must be closed before that last check.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "Platform/Executor/ZarnManualExecutor.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "Support/ProcessSupport.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnCreditsFakeGateway.hpp"
#include "ZarnLoopbackTestClient.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountStore.hpp"
#include "ZarnKit/Cloud/ZarnLoopbackHTTP.hpp"
#include "ZarnKit/Cloud/ZarnPKCECrypto.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace ZarnLoopbackTestClient;

namespace {

// The open descriptors by number and what each refers to (a socket's inode names that one).
// The listing's own descriptor is left out.
std::set<std::string> openDescriptors() {
    // The process number is spelled out because the link of the listing's own descriptor reads
    // like /proc/1234/fd; a path through /proc/self would not equal it, and the filter below would
    // let it pass.
    const fs::path listing = fs::path("/proc") / std::to_string(::getpid()) / "fd";
    std::set<std::string> open;
    for (const auto& entry : fs::directory_iterator(listing)) {
        // Other threads may close a descriptor between the listing and this read, so a failed read
        // skips the entry instead of throwing.
        std::error_code gone;
        const fs::path target = fs::read_symlink(entry.path(), gone);
        // An entry looks like "7 -> socket:[4242]", so a number reused for another socket still
        // counts as a different descriptor.
        if (!gone && target != listing) open.insert(entry.path().filename().string() + " -> " + target.string());
    }
    return open;
}

// What is open now that was not open `before`, once nothing is or after ten seconds: the fake
// gateway's workers close their end of a connection a moment after the client did, on threads
// of their own, and a descriptor open only for a moment before is no leak.
std::vector<std::string> descriptorsLeftOpen(const std::set<std::string>& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        std::vector<std::string> left;
        for (const std::string& descriptor : openDescriptors())
            if (!before.contains(descriptor)) left.push_back(descriptor);
        // The time is checked after a scan, so at least one scan is made and a real leak comes
        // back as a list that the failing comparison prints.
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Sends the raw bytes as a browser would and answers the whole reply ("" when closed without one).
std::string sendRaw(std::uint16_t port, const std::string& bytes) {
    const int fd = connectTo(port);
    // The text differs from an empty reply, so a test that expects to be closed unanswered cannot
    // pass because the connection failed.
    if (fd < 0) return "connect failed";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);  // the server sees the end at once instead of its read time-out
    std::string reply = readToEnd(fd);
    ::close(fd);
    return reply;
}

std::string get(std::uint16_t port, const std::string& target) {
    return sendRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::string bodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// The loop on a thread of its own, on a fresh listener.
struct RunningLoop {
    ZarnLoopbackHTTP::Listener listener = ZarnLoopbackHTTP::bindEphemeralLoopback();
    ZarnLoopbackCancelSignal signal;
    std::future<ZarnLoopbackCallbackHit> result;

    // The thread reaches the listener and the signal through this, so the object must stay in
    // place until the thread ends. The state and time-out are copied because the parameters are
    // gone once the constructor returns.
    explicit RunningLoop(std::string state = "expected-state", double timeout = 30) {
        result = std::async(std::launch::async, [this, state, timeout] {
            return ZarnLoopbackHTTP::blockingAcceptLoop(listener.fd, state, timeout, signal);
        });
    }
    // The order matters: the signal wakes a loop still in its poll, the wait lets its thread
    // finish, and then the listener is closed. Closing it earlier could leave the thread using a
    // closed or reused descriptor number.
    ~RunningLoop() {
        signal.fire();
        // The future is no longer valid after a test has taken its result. Waiting instead of
        // getting keeps an error of the loop from being thrown out of the destructor.
        if (result.valid()) result.wait();
        ::close(listener.fd);
    }
    bool stillWaiting() { return result.wait_for(50ms) == std::future_status::timeout; }
    // Takes the loop's result, so it works once per loop and blocks until the loop ends. An
    // unexpected hit is closed and recorded as a failure; the error returned after that just fills
    // the return value, and the test fails even if it happens to equal the expected one.
    ZarnCreditsError failure() {
        try {
            const auto hit = result.get();
            ::close(hit.clientFD);
        } catch (const ZarnCreditsError& error) {
            return error;
        }
        ADD_FAILURE() << "the loop did not fail";
        return ZarnCreditsError::signInTimedOut();
    }
};

} // namespace

TEST(ZarnPKCECrypto, ValuesAndTheRFCExample) {
    // RFC 7636, appendix B.
    EXPECT_EQ(ZarnPKCECrypto::sha256Base64URL("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The bits 11111011 11111111, with two zero bits added, split into 62, 63 and 60, which are
    // "-", "_" and "8" in the URL alphabet; no padding follows.
    EXPECT_EQ(ZarnPKCECrypto::base64URL("\xfb\xff"), "-_8");
    const std::string verifier = ZarnPKCECrypto::randomBase64URL(32);
    const std::string state = ZarnPKCECrypto::randomBase64URL(16);
    // Unpadded base64 needs four characters for three bytes, rounded up: 32 bytes give 43
    // characters and 16 give 22.
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(state.size(), 22u);
    EXPECT_TRUE(std::regex_match(verifier, std::regex("[A-Za-z0-9_-]+")));
    EXPECT_NE(verifier, ZarnPKCECrypto::randomBase64URL(32));
}

TEST(ZarnLoopbackHTTP, RequestsThatDoNotEndTheWait) {
    // Taken before the loop exists; the inner block destroys the loop again before the second
    // count, so its listener and signal are not taken for leaks.
    const std::set<std::string> descriptorsBefore = openDescriptors();
    {
        RunningLoop loop;
        const auto port = loop.listener.port;
        EXPECT_EQ(get(port, "/favicon.ico"), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusLine(get(port, "/robots.txt")), "HTTP/1.1 204 No Content");

        const std::string missing = get(port, "/?state=expected-state");
        EXPECT_EQ(statusLine(missing), "HTTP/1.1 400 Bad Request");
        EXPECT_NE(missing.find("Missing authorization code"), std::string::npos);
        EXPECT_NE(get(port, "/?code=%20%20&state=expected-state").find("Missing authorization code"), std::string::npos);
        // An error without the state is anyone's request: it ends nothing.
        EXPECT_NE(get(port, "/?error=access_denied").find("Missing authorization code"), std::string::npos);

        EXPECT_NE(get(port, "/?code=%zz").find("Invalid request"), std::string::npos);
        EXPECT_NE(get(port, "/?code=<x>").find("Invalid request"), std::string::npos);
        EXPECT_EQ(sendRaw(port, "GET /?code=\xff\xfe HTTP/1.1\r\n\r\n"), "");  // not UTF-8: closed unanswered
        EXPECT_EQ(sendRaw(port, "GET\r\n\r\n"), "");                            // one word
        // 8192 bytes without a line break are read as the request line.
        EXPECT_EQ(statusLine(sendRaw(port, "GET /favicon.ico " + std::string(8192, 'a'))),
                  "HTTP/1.1 204 No Content");

        // A browser that goes away before reading its reply: no SIGPIPE, the wait goes on.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Repeated because the reset races with the server's reply, which may be written
            // before or after the connection is gone.
            const int fd = connectTo(port);
            const std::string request = "GET /?state=x HTTP/1.1\r\n\r\n";
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            // Lingering for zero seconds makes close send a reset instead of an orderly end, so
            // the server's write can fail.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            ::close(fd);
        }
        EXPECT_TRUE(loop.stillWaiting());

        // The last of a repeated name wins; blanks around the code are trimmed.
        const int browser = connectTo(port);
        // The empty error item must not count as a refusal, although the state matches and a
        // non-empty one would end the wait with an error.
        const std::string request = "GET /cb?code=first&code=%20second%20&state=expected-state&error= HTTP/1.1\r\n\r\n";
        ::send(browser, request.data(), request.size(), MSG_NOSIGNAL);
        const auto hit = loop.result.get();
        EXPECT_EQ(hit.code, "second");
        // The hit's connection stays open for its owner's answer.
        ZarnLoopbackHTTP::writeRawResponse(hit.clientFD, "answer");
        ::close(hit.clientFD);
        EXPECT_EQ(readToEnd(browser), "answer");
        ::close(browser);
    }
    EXPECT_EQ(descriptorsLeftOpen(descriptorsBefore), std::vector<std::string>{});
}

// Every block needs a loop of its own, because the callback it sends ends the loop. The page shown
// to the browser and the error given to the caller are separate results.
TEST(ZarnLoopbackHTTP, RequestsThatEndTheWait) {
    {
        RunningLoop loop;
        const std::string reply = get(loop.listener.port, "/?code=abc&state=wrong");
        EXPECT_NE(reply.find("Connection verification failed"), std::string::npos);
        EXPECT_EQ(loop.failure(), ZarnCreditsError::signInFailed("OAuth state mismatch during loopback sign-in."));
    }
    {
        RunningLoop loop;
        EXPECT_NE(get(loop.listener.port, "/?code=abc").find("Security state mismatch"), std::string::npos);
        EXPECT_EQ(loop.failure().kind(), ZarnCreditsError::Kind::signInFailed);
    }
    {
        RunningLoop loop;
        // The percent escapes stand for angle brackets, an ampersand and quotes. The page must
        // carry them as HTML entities, while the error below keeps the plain characters.
        const std::string reply =
            get(loop.listener.port, "/?error=access_denied&error_description=No%20%3Cway%3E%20%26%20%22never%22"
                                    "&state=expected-state");
        EXPECT_NE(bodyOf(reply).find("<p style=\"color:rgba(255,255,255,0.78);margin:0\">No &lt;way&gt; &amp; "
                                     "&quot;never&quot;</p>"),
                  std::string::npos);
        EXPECT_EQ(loop.failure(), ZarnCreditsError::signInFailed("No <way> & \"never\""));
    }
    {
        RunningLoop loop;
        EXPECT_NE(get(loop.listener.port, "/?error=access_denied&state=expected-state").find("Connection declined"),
                  std::string::npos);
        EXPECT_EQ(loop.failure(), ZarnCreditsError::signInFailed("access_denied"));
    }
    {
        // The portal's text reaches the user cut short.
        RunningLoop loop;
        get(loop.listener.port, "/?error=x&error_description=" + std::string(4000, 'y') + "&state=expected-state");
        // Of the 4000 characters 300 are kept and an ellipsis is added, so the cut text is one
        // character longer than the limit.
        EXPECT_EQ(loop.failure(), ZarnCreditsError::signInFailed(std::string(300, 'y') + "…"));
    }
}

TEST(ZarnLoopbackHTTP, TimeOutAndCancellation) {
    const std::set<std::string> descriptorsBefore = openDescriptors();
    {
        const auto start = std::chrono::steady_clock::now();
        RunningLoop loop("s", 0);  // waits at least a second
        EXPECT_EQ(loop.failure(), ZarnCreditsError::signInTimedOut());
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    }
    {
        RunningLoop loop("s", 60);
        std::this_thread::sleep_for(50ms);
        const auto fired = std::chrono::steady_clock::now();
        loop.signal.fire();
        EXPECT_EQ(loop.failure(), ZarnCreditsError::signInCancelled());
        EXPECT_LT(std::chrono::steady_clock::now() - fired, 1s);  // the pair wakes the poll at once
    }
    {
        // A stop requested before the wait starts ends it at once.
        auto listener = ZarnLoopbackHTTP::bindEphemeralLoopback();
        ZarnLoopbackCancelSignal signal;
        std::stop_source stop;
        stop.request_stop();
        EXPECT_THROW(ZarnLoopbackHTTP::awaitCallback(listener.fd, "s", 60, signal, stop.get_token()),
                     ZarnCreditsError);
        signal.closeDescriptors();
        signal.fire();  // harmless once closed
        ::close(listener.fd);
    }
    EXPECT_EQ(descriptorsLeftOpen(descriptorsBefore), std::vector<std::string>{});
}

TEST(ZarnLoopbackHTTP, PagesCountTheirBytes) {
    for (const auto page : {ZarnLoopbackHTTP::Page::connected, ZarnLoopbackHTTP::Page::codeRefused,
                            ZarnLoopbackHTTP::Page::invalidRequest}) {
        for (const auto language : {ZarnLanguage::en, ZarnLanguage::tr}) {
            const std::string reply = ZarnLoopbackHTTP::pageResponse(page, language);
            const std::string body = bodyOf(reply);
            // The length must count bytes, not characters: Turkish letters such as "ı" take two
            // bytes in UTF-8, and a count of characters would cut the page short in the browser.
            EXPECT_NE(reply.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
            EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 9);
            EXPECT_EQ(body.substr(0, 16), "<!doctype html>\n");
        }
    }
    const std::string turkish = ZarnLoopbackHTTP::pageResponse(ZarnLoopbackHTTP::Page::connected, ZarnLanguage::tr);
    EXPECT_EQ(statusLine(turkish), "HTTP/1.1 200 OK");
    EXPECT_NE(turkish.find("<title>✓ Tindralux Hesabı Bağlandı</title>"), std::string::npos);
    EXPECT_NE(turkish.find("<h2 style=\"color:#3ee6a8;margin:0 0 12px 0\">"), std::string::npos);
}

// --- The manager's browser sign-in against the fake gateway. ---

namespace {

// Holds a gateway, a manager on a fresh folder and a launcher that records addresses instead of
// opening a browser. The gateway is declared first because the manager is built from its address.
// The launcher override reaches into this object, so the destructor must remove it before the
// members go.
struct SignInFixture {
    ZarnCreditsFakeGateway gateway;
    fs::path folder = sorvik::test::makeTemporaryDirectory("signin");
    ZarnCreditsAccountManager manager{folder, std::nullopt, gateway.baseURL()};
    std::vector<std::string> opened;
    std::mutex openedMutex;

    SignInFixture() {
        ZarnWorkspace::setLauncherOverride([this](const std::vector<std::string>& arguments) {
            std::lock_guard lock(openedMutex);
            opened.push_back(arguments.at(1));
            return true;
        });
    }
    ~SignInFixture() { ZarnWorkspace::setLauncherOverride({}); }
};

} // namespace

TEST(ZarnCreditsAccountManagerSignIn, ConnectsThroughTheBrowser) {
    SignInFixture f;
    f.gateway.reply("POST", "/v1/connect/token", {200, R"({"access_token":"browser-token"})"});
    // Counted after the fixture is up, so that the gateway's own listener belongs to the starting
    // state.
    const std::set<std::string> descriptorsBefore = openDescriptors();
    std::promise<std::string> announced;
    std::string browserReply;
    // The sign-in blocks this thread until the callback arrives, so the browser must already run
    // on another. It waits for the announced address, since port and state are unknown before.
    std::thread browser([&] {
        const std::string url = announced.get_future().get();
        browserReply = get(callbackPort(url), "/?code=the-code&state=" + queryOf(url).at("state"));
    });
    // The slash at the end of the portal must not be doubled: the opened address below has a
    // single one before its path. The first flag asks for the browser to be opened, the second for
    // the shared store to be refreshed.
    const std::string token = f.manager.startOneClickSignIn(
        "https://portal.example/", 30, true, false, [&](const std::string& url) { announced.set_value(url); });
    browser.join();

    EXPECT_EQ(token, "browser-token");
    EXPECT_EQ(f.manager.savedToken(), "browser-token");
    EXPECT_EQ(statusLine(browserReply), "HTTP/1.1 200 OK");
    EXPECT_NE(browserReply.find("Tindralux Account Connected"), std::string::npos);
    ASSERT_EQ(f.opened.size(), 1u);
    const std::string& url = f.opened[0];
    EXPECT_EQ(url.rfind("https://portal.example/baglan?redirect_uri=http%3A%2F%2F127.0.0.1%3A", 0), 0u) << url;
    const auto query = queryOf(url);
    EXPECT_EQ(query.at("code_challenge_method"), "S256");
    EXPECT_EQ(query.at("client"), ZarnCreditsAccountManager::currentAppHeader());
    EXPECT_EQ(query.at("state").size(), 22u);
    // The verifier the gateway received is the one the challenge was made from.
    const auto redeemed = ZarnJSON::parse(f.gateway.last().body);
    EXPECT_EQ(redeemed.at("code"), "the-code");
    EXPECT_EQ(ZarnPKCECrypto::sha256Base64URL(redeemed.at("code_verifier").get<std::string>()),
              query.at("code_challenge"));
    EXPECT_EQ(descriptorsLeftOpen(descriptorsBefore), std::vector<std::string>{});
    EXPECT_EQ(connectTo(callbackPort(url)), -1);  // nothing listens any more
}

TEST(ZarnCreditsAccountManagerSignIn, RefusedCodeAndCancellation) {
    SignInFixture f;
    f.gateway.reply("POST", "/v1/connect/token", {400, "code used"});
    const std::set<std::string> descriptorsBefore = openDescriptors();
    {
        std::promise<std::string> announced;
        std::string browserReply;
        std::thread browser([&] {
            const std::string url = announced.get_future().get();
            browserReply = get(callbackPort(url), "/?code=c&state=" + queryOf(url).at("state"));
        });
        try {
            f.manager.startOneClickSignIn("https://portal.example", 30, false, false,
                                          [&](const std::string& url) { announced.set_value(url); });
            ADD_FAILURE() << "no error";
        } catch (const ZarnCreditsError& error) {
            EXPECT_EQ(error, ZarnCreditsError::serverError(400, "code used"));
        }
        browser.join();
        EXPECT_NE(browserReply.find("Connection code expired or invalid"), std::string::npos);
    }
    {
        std::stop_source stop;
        std::promise<std::string> announced;
        auto signIn = std::async(std::launch::async, [&] {
            return f.manager.startOneClickSignIn("https://portal.example", 60, false, false,
                                                 [&](const std::string& url) { announced.set_value(url); },
                                                 stop.get_token());
        });
        // Waiting for the address first makes sure that the stop meets a sign-in whose listener is
        // already open.
        const std::string url = announced.get_future().get();
        stop.request_stop();
        EXPECT_EQ(signIn.wait_for(2s), std::future_status::ready);
        try {
            signIn.get();
            ADD_FAILURE() << "no error";
        } catch (const ZarnCreditsError& error) {
            EXPECT_EQ(error, ZarnCreditsError::signInCancelled());
        }
        EXPECT_EQ(connectTo(callbackPort(url)), -1);
    }
    // A portal that is not https never gets the challenge, and nothing is left open.
    for (const char* portal : {"http://portal.example", "not a portal", "ftp://portal.example"}) {
        // These calls ask for the browser, so the empty list below shows that the portal is
        // refused before anything is launched.
        EXPECT_THROW(f.manager.startOneClickSignIn(portal, 5, true, false), ZarnCreditsError) << portal;
    }
    EXPECT_TRUE(f.opened.empty());
    EXPECT_EQ(descriptorsLeftOpen(descriptorsBefore), std::vector<std::string>{});
}

TEST(ZarnCreditsAccountManagerSignIn, SynchronisedStoreRefreshesBeforeTheBrowserIsReleased) {
    SignInFixture f;
    f.gateway.reply("POST", "/v1/connect/token", {200, R"({"access_token":"t"})"});
    // The shared store follows the main executor of the moment, whoever made it first.
    const sorvik::test::ScopedManualMainExecutor main;
    const auto& executor = main.executor;
    std::promise<std::string> announced;
    auto signIn = std::async(std::launch::async, [&] {
        return f.manager.startOneClickSignIn("https://portal.example", 30, false, true,
                                             [&](const std::string& url) { announced.set_value(url); });
    });
    const std::string url = announced.get_future().get();
    const int browser = connectTo(callbackPort(url));
    const std::string request = "GET /?code=c&state=" + queryOf(url).at("state") + " HTTP/1.1\r\n\r\n";
    ::send(browser, request.data(), request.size(), MSG_NOSIGNAL);

    // The connected page arrives, but the connection stays open until the main executor has run the refresh.
    std::string reply;
    char buffer[4096];
    // Reads up to the closing tag and not to the end of the stream, which does not come until
    // runPending is called below.
    while (reply.find("</html>") == std::string::npos) {
        const ssize_t count = ::recv(browser, buffer, sizeof(buffer), 0);
        ASSERT_GT(count, 0);
        reply.append(buffer, count);
    }
    // A closed connection would also make the poll report the socket as readable, so zero after
    // 200 ms means no more data and no close.
    pollfd watched{browser, POLLIN, 0};
    EXPECT_EQ(::poll(&watched, 1, 200), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The sign-in cannot finish before the refresh has run on the manual executor, and that needs
    // this thread to call runPending. Short waits and runs therefore alternate until the result is
    // ready or ten seconds are over.
    while (signIn.wait_for(5ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
        executor->runPending();
    }
    EXPECT_EQ(signIn.get(), "t");
    EXPECT_TRUE(ZarnCreditsAccountStore::shared()->lastSyncedAt().has_value());
    EXPECT_EQ(::recv(browser, buffer, sizeof(buffer), 0), 0);  // now closed
    ::close(browser);
}
