/*
 * Tests the feedback service from validating the form to reading the reply. Cases about what
 * crosses the wire use the real libcurl session against FeedbackServer on loopback, whose handler
 * runs on another thread; cases about rules use RecordingSession, which sends nothing.
 * submitWith() fills in a valid form so that a test names just what it varies, and failureKind()
 * turns a thrown error into a value to compare. Helpers that build bodies, addresses, slugs and
 * system descriptions are also called directly. Some tests change the environment, the shared
 * defaults or the shared clipboard and put them back at their end.
 */
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <fmt/format.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Support/LoopbackHttpServer.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackClipboard.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"

namespace {

// The first string is what the form and the page address carry as the version; the second appears
// in none of the expected parts.
const ZarnAppVersion version{"1.4.2", "105"};

// The content is filler, since the limits depend on the number of bytes and not on a decodable
// picture.
ZarnFeedbackScreenshot screenshot(std::string filename, std::size_t bytes, std::string mimeType = "image/png") {
    ZarnFeedbackScreenshot made;
    made.filename = std::move(filename);
    made.mimeType = std::move(mimeType);
    made.data = std::string(bytes, 'x');
    return made;
}

// Answers every request with a fixed reply and keeps the last request.
class RecordingSession : public ZarnHttpSession {
public:
    ZarnHttpResponse send(const ZarnHttpRequest& request) override {
        last = request;
        ++requestCount;
        return reply;
    }
    ZarnHttpRequest last;
    // Staying at zero is how a test proves that validation stopped a form before anything was
    // sent.
    int requestCount = 0;
    // An empty JSON object with status 200 counts as success, so a test that ignores the reply
    // gets a receipt made of fallbacks.
    ZarnHttpResponse reply{200, {}, "{}"};
};

// The real libcurl session, with the request's idle limit shortened for the test (and, given
// one, a cap on its send buffer).
class ShortTimeoutSession : public ZarnHttpSession {
public:
    explicit ShortTimeoutSession(std::chrono::milliseconds timeout, int sendBufferBytes = 0) : timeout_(timeout) {
        curl.setSendBufferBytes(sendBufferBytes);
    }
    ZarnHttpResponse send(const ZarnHttpRequest& request) override {
        // The limits the service asked for are kept before the idle one is replaced, so a test can
        // run with a short limit and still check the real one.
        askedTimeout = request.timeout;
        askedIdleTimeout = request.idleTimeout;
        auto shortened = request;
        shortened.idleTimeout = timeout_;
        return curl.send(shortened);
    }
    // Both start at values the service is not expected to ask for, so a session that was never
    // used can't pass the checks.
    std::chrono::milliseconds askedTimeout{-1};
    std::chrono::milliseconds askedIdleTimeout{0};

private:
    std::chrono::milliseconds timeout_;
    ZarnCurlHttpSession curl;
};

struct ReceivedPart {
    std::string name, filename, contentType, content;
};

struct ReceivedRequest {
    std::vector<ReceivedPart> parts;  // in the order they came, as the server's own parser read them
    // A multimap keeps repeated headers. Its lookup is case-sensitive, unlike HTTP itself, so
    // tests must spell a name as it was sent.
    std::multimap<std::string, std::string> headers;
};

// The feedback service's stand-in on 127.0.0.1: keeps what it got.
class FeedbackServer {
public:
    // `delay`: before the reply; `perChunk`: while reading the body, as a slow link would.
    FeedbackServer(int status, std::string reply, std::chrono::milliseconds delay = {},
                   std::chrono::microseconds perChunk = {})
        : server_([&](httplib::Server& server) { route(server, status, reply, delay, perChunk); }) {}
    // The flag is set under the mutex so that a handler can't check it and then miss the wake-up.
    // Without this, closing after the time-out test would last until the delayed reply was due.
    ~FeedbackServer() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        closed_.notify_all();
    }
    FeedbackServer(const FeedbackServer&) = delete;
    FeedbackServer& operator=(const FeedbackServer&) = delete;
    std::string baseURL() const { return server_.baseURL(); }
    // Returns a copy under the lock because the handler writes from the server's thread. The
    // request is stored before the reply goes out, so it is complete once a submit has returned
    // normally.
    ReceivedRequest received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void route(httplib::Server& server, int status, const std::string& reply, std::chrono::milliseconds delay,
               std::chrono::microseconds perChunk) {
        if (perChunk.count() > 0) {
            // A small receive buffer, so the sender can run only a little ahead of the reader.
            server.set_socket_options([](socket_t socket) {
                const int bytes = 16 * 1024;
                // Setting options here replaces httplib's own callback, which is why address reuse
                // is requested again below.
                setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
                const int yes = 1;
                setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            });
        }
        // The settings are captured by value since the handler runs long after route() has
        // returned; capturing the reply by reference would leave it dangling.
        server.Post("/api/v1/feedback", [this, status, reply, delay, perChunk](const httplib::Request& request,
                                                                      httplib::Response& response,
                                                                      const httplib::ContentReader& reader) {
            ReceivedRequest received;
            reader(
                [&](const httplib::MultipartFormData& part) {
                    // httplib announces a part before delivering its bytes. The data callback can
                    // therefore append to the last element, and a part arriving in several chunks
                    // is put together again.
                    received.parts.push_back({part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    received.parts.back().content.append(data, length);
                    std::this_thread::sleep_for(perChunk);
                    return true;
                });
            for (const auto& [name, value] : request.headers) received.headers.emplace(name, value);
            {
                std::unique_lock lock(mutex_);
                // Stored before the wait, which releases the mutex, so received() works even while
                // the reply is held back. With no delay the wait ends at once.
                received_ = received;
                // The reply is late, but a closing server does not wait for it.
                closed_.wait_for(lock, delay, [this] { return closing_; });
            }
            response.status = status;
            response.set_content(reply, "application/json");
        });
    }

    std::mutex mutex_;
    std::condition_variable closed_;
    bool closing_ = false;
    ReceivedRequest received_;
    // Declared last so that it is destroyed first: a handler still running uses the mutex, the
    // condition variable and the flag above, which must outlive the server.
    sorvik::test::LoopbackHttpServer server_;
};

struct Part {
    std::string headers;
    std::string content;
};

// Cuts a multipart body at its boundary by hand, for requests that never reach a server. With
// boundary B, "--B\r\nH\r\n\r\nbug\r\n--B--\r\n" gives one part with headers "H" and content
// "bug". A body without an opening delimiter gives an empty list, and a part that is cut short
// ends the scan.
std::vector<Part> splitParts(const std::string& body, const std::string& boundary) {
    std::vector<Part> parts;
    const std::string delimiter = "--" + boundary;
    std::size_t position = body.find(delimiter + "\r\n");
    while (position != std::string::npos) {
        // The 2 skips the line break after the delimiter; in the example above the headers start
        // at 5.
        std::size_t headersStart = position + delimiter.size() + 2;
        std::size_t headersEnd = body.find("\r\n\r\n", headersStart);
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the content. Searching from the end of the headers
        // also finds it when the content is empty.
        std::size_t next = body.find("\r\n" + delimiter, headersEnd);
        if (headersEnd == std::string::npos || next == std::string::npos) break;
        // The blank line is four characters long. In the example the headers end at 6 and the next
        // delimiter is at 13, so the content starts at 10 and has 13 - 6 - 4 = 3 characters.
        parts.push_back({body.substr(headersStart, headersEnd - headersStart),
                         body.substr(headersEnd + 4, next - headersEnd - 4)});
        // Another part follows if the delimiter ends in a line break. The closing one ends in
        // "--", which stops the loop.
        position = body.compare(next + 2 + delimiter.size(), 2, "\r\n") == 0 ? next + 2 : std::string::npos;
    }
    return parts;
}

std::string boundaryOf(const std::string& contentType) {
    auto marker = contentType.find("boundary=");
    // The marker is nine characters long. Everything after it is taken, so the boundary has to be
    // the last parameter and unquoted.
    return marker == std::string::npos ? std::string() : contentType.substr(marker + 9);
}

// Submits an otherwise valid bug report. The email and the message are padded with spaces, so
// tests that look at the sent fields also see whether they were trimmed.
ZarnFeedbackReceipt submitWith(ZarnHttpSession& session, const std::string& baseURL,
                               const std::vector<ZarnFeedbackScreenshot>& screenshots = {},
                               std::string_view appName = "Sorvik", std::string_view subject = "Crash on export",
                               ZarnFeedbackKind kind = ZarnFeedbackKind::bug, std::string_view senderName = "Ada") {
    return ZarnFeedbackService::submit(appName, version, kind, " ada@example.com ", senderName, subject,
                                       "  Export stops at 80 percent.  ", screenshots, ZarnLanguage::en, baseURL,
                                       session);
}

// Lets a test compare the kind of a thrown ZarnFeedbackError. Other exception types pass through
// to the test framework. If nothing is thrown, the failure is already recorded and the returned
// kind merely satisfies the signature.
ZarnFeedbackError::Kind failureKind(const std::function<void()>& action) {
    try {
        action();
    } catch (const ZarnFeedbackError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no ZarnFeedbackError";
    return ZarnFeedbackError::Kind::serverRejected;
}

} // namespace

TEST(ZarnFeedbackService, SendsTheFormFieldsInOrderWithScreenshotsToTheServer) {
    FeedbackServer server(201, R"({"reference_code":"FB-42","attachments_count":2,"message":"Got it"})");
    ZarnCurlHttpSession session;
    // Quotes and line breaks would end the quoted filename or the header line, so they are
    // expected to vanish: the server must see "my bestshot.png".
    auto quoted = screenshot("my \"best\"\r\nshot.png", 1000);
    // The length is given because the data holds a zero byte, where a plain literal would stop. It
    // shows that binary content passes through unchanged.
    quoted.data = std::string("\x89PNG\r\n\x1a\n\0binary", 15);
    auto receipt = submitWith(session, server.baseURL(), {quoted, screenshot("second.jpg", 3, "image/jpeg")});
    // The values come from the reply: its reference code differs from the fallback, so a reply
    // that was not parsed would fail here.
    EXPECT_EQ(receipt, (ZarnFeedbackReceipt{"FB-42", 2, "Got it"}));

    auto received = server.received();
    auto contentType = received.headers.find("Content-Type")->second;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    // What follows the prefix is left open.
    EXPECT_EQ(boundaryOf(contentType).rfind("ZarnFeedback-", 0), 0u) << contentType;
    EXPECT_EQ(received.headers.find("Accept")->second, "application/json");
    EXPECT_EQ(received.headers.find("User-Agent")->second, "Tindralux/Sorvik ZarnKit");

    // The order counts as well as the content. The slug is the lower-cased application name, and
    // the system text is computed by the service, so the test works on any machine.
    std::vector<std::pair<std::string, std::string>> expectedFields = {
        {"type", "bug"}, {"program_slug", "sorvik"}, {"program_name", "Sorvik"}, {"email", "ada@example.com"},
        {"sender_name", "Ada"}, {"subject", "Crash on export"}, {"message", "Export stops at 80 percent."},
        {"app_version", "1.4.2"}, {"os_info", ZarnFeedbackService::currentOSDescription()}, {"locale", "en"},
        {"source", "desktop_app"}};
    const auto& parts = received.parts;
    // Fatal, because the indexes below rely on it: eleven fields at 0 to 10, then the screenshots
    // at 11 and 12.
    ASSERT_EQ(parts.size(), expectedFields.size() + 2);
    for (std::size_t index = 0; index < expectedFields.size(); ++index) {
        EXPECT_EQ(parts[index].name, expectedFields[index].first);
        EXPECT_EQ(parts[index].content, expectedFields[index].second);
        // A form field must not carry a filename, or a server would treat it as an uploaded file.
        EXPECT_EQ(parts[index].filename, "");
    }
    // Both files go under one name ending in brackets, in the order they were given.
    EXPECT_EQ(parts[11].name, "screenshots[]");
    EXPECT_EQ(parts[11].filename, "my bestshot.png");
    EXPECT_EQ(parts[11].contentType, "image/png");
    EXPECT_EQ(parts[11].content, quoted.data);
    EXPECT_EQ(parts[12].filename, "second.jpg");
    EXPECT_EQ(parts[12].contentType, "image/jpeg");
    EXPECT_EQ(parts[12].content, "xxx");
}

TEST(ZarnFeedbackService, TurnsErrorStatusesIntoServerRejections) {
    struct Case { int status; std::string reply; std::string text; };
    // The server's own message is shown if it has one; an empty message or a reply that is not
    // JSON leaves the status number.
    for (const auto& [status, reply, text] : std::vector<Case>{
             {500, R"({"message":""})", "HTTP 500"},
             {422, R"({"message":"Email domain is blocked"})", "Email domain is blocked"},
             {404, "not json", "HTTP 404"}}) {
        FeedbackServer server(status, reply);
        ZarnCurlHttpSession session;
        try {
            submitWith(session, server.baseURL());
            ADD_FAILURE() << status << " accepted";
        } catch (const ZarnFeedbackError& error) {
            EXPECT_EQ(error.kind(), ZarnFeedbackError::Kind::serverRejected);
            // Asking in Turkish shows that neither the server's text nor the status text is
            // translated.
            EXPECT_EQ(error.errorDescription(ZarnLanguage::tr), text);
        }
    }
}

TEST(ZarnFeedbackService, GivesUpAfterTheRequestTimeOut) {
    // Curl looks at an idle transfer about once a second: the reply comes well after that would notice.
    FeedbackServer server(200, "{}", std::chrono::milliseconds(5000));
    // One second replaces the service's limit just for this transfer; what the service asked for
    // is checked at the end.
    ShortTimeoutSession session(std::chrono::milliseconds(1000));
    auto start = std::chrono::steady_clock::now();
    try {
        submitWith(session, server.baseURL());
        ADD_FAILURE() << "answered";
    } catch (const ZarnFeedbackError& error) {
        EXPECT_EQ(error.kind(), ZarnFeedbackError::Kind::networkFailure);
        // The text in the brackets depends on libcurl, so the comparison stops at the opening
        // bracket.
        EXPECT_NE(error.errorDescription(ZarnLanguage::en).find("Could not reach tindralux.com ("), std::string::npos);
    }
    // The bound lies between the one second limit and the five second reply: waiting for the reply
    // would take too long to pass, while the coarse checks of curl still fit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    EXPECT_EQ(session.askedIdleTimeout, std::chrono::seconds(25));
    // The limit on the whole request stays at zero, and just the idle limit is set, so a large
    // upload on a slow link is not cut off for its length alone.
    EXPECT_EQ(session.askedTimeout, std::chrono::milliseconds(0));
}

TEST(ZarnFeedbackService, ASlowUploadThatKeepsMovingOutlastsTheTimeOut) {
    // Five megabytes read at about two megabytes a second: the upload lasts longer than the
    // idle limit. Both ends' buffers are small (the kernel would let the sender queue megabytes
    // on loopback, which then drain for longer than the limit while the sender sees nothing
    // move), so the sender's progress follows each read however busy the machine is.
    FeedbackServer server(200, "{}", {}, std::chrono::microseconds(2000));
    ShortTimeoutSession session(std::chrono::milliseconds(2000), 16 * 1024);
    const auto start = std::chrono::steady_clock::now();
    // This size is exactly the largest a screenshot may have, so validation lets it through.
    submitWith(session, server.baseURL(), {screenshot("big.png", 5 * 1024 * 1024)});
    // Without this the test could pass on a transfer too quick to reach the limit, which would
    // show nothing.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    const auto received = server.received();
    ASSERT_FALSE(received.parts.empty());
    EXPECT_EQ(received.parts.back().filename, "big.png");
    // The full size must arrive: a success reply alone would not show that the upload was
    // complete.
    EXPECT_EQ(received.parts.back().content.size(), 5u * 1024 * 1024);
}

TEST(ZarnFeedbackService, AnApplicationNameCannotAddRequestHeaders) {
    FeedbackServer server(200, "{}");
    ZarnCurlHttpSession session;
    // If the line break reached the request, the rest of the name would become a header of its
    // own.
    submitWith(session, server.baseURL(), {}, "Sorvik\r\nX-Injected: yes");
    auto received = server.received();
    EXPECT_EQ(received.headers.count("X-Injected"), 0u);
    // Just the line break is dropped. The remaining text stays inside the one User-Agent value,
    // where it is harmless to the header structure.
    EXPECT_EQ(received.headers.find("User-Agent")->second, "Tindralux/SorvikX-Injected: yes ZarnKit");
}

TEST(ZarnFeedbackService, ReadsRepliesWithFallbacksForWhatIsMissing) {
    const std::string thanks = "Thank you! Your feedback has been received.";
    struct Case { long status; std::string body; ZarnFeedbackReceipt receipt; };
    // The 3 passed below is the number of screenshots sent, which stands in for a missing count. A
    // value of the wrong type counts as missing: the number 7 as a code, the string "2" or 2.5 as
    // a count, null as a message. Values of the right type are kept even if they look empty, such
    // as 0 and "". The array row is valid JSON but has no fields to read.
    for (const auto& [status, body, receipt] : std::vector<Case>{
             {200, "", {"ZARN-FB-OK", 3, thanks}},
             {200, "[1, 2]", {"ZARN-FB-OK", 3, thanks}},
             {299, R"({"reference_code":7,"attachments_count":"2","message":null})", {"ZARN-FB-OK", 3, thanks}},
             {201, R"({"reference_code":"R-1","attachments_count":0,"message":""})", {"R-1", 0, ""}},
             {200, R"({"attachments_count":2.5})", {"ZARN-FB-OK", 3, thanks}}}) {
        EXPECT_EQ(ZarnFeedbackService::receiptFromReply(status, body, 3, ZarnLanguage::en), receipt) << body;
    }
    // With no message in the reply, the thanks follow the language of the form.
    EXPECT_EQ(ZarnFeedbackService::receiptFromReply(200, "", 0, ZarnLanguage::tr).message,
              "Teşekkürler! Geri bildiriminiz bize ulaştı.");
}

TEST(ZarnFeedbackService, ValidatesInOrderBeforeSendingAnything) {
    RecordingSession session;
    auto submitForm = [&](std::string email, std::string message, std::vector<ZarnFeedbackScreenshot> shots) {
        // Returns a call that has not run yet, so failureKind() can run it inside its try block.
        // The form values are copied because the arguments are gone by then.
        return [&session, email, message, shots] {
            ZarnFeedbackService::submit("Sorvik", version, ZarnFeedbackKind::bug, email, "", "", message, shots,
                                        ZarnLanguage::en, std::string("https://feedback.example"), session);
        };
    };
    using Kind = ZarnFeedbackError::Kind;
    const std::string longEnough = "Long enough text";
    std::vector<ZarnFeedbackScreenshot> six(6, screenshot("s.png", 10));
    // The email, the message and the number of screenshots are all wrong here. Getting
    // invalidEmail shows that the email is checked first.
    EXPECT_EQ(failureKind(submitForm("", "short", six)), Kind::invalidEmail);
    // The part after the @ needs a dot, and in the next line a dot with nothing after it isn't
    // enough.
    EXPECT_EQ(failureKind(submitForm("ada@example", longEnough, {})), Kind::invalidEmail);
    EXPECT_EQ(failureKind(submitForm("a@b.", longEnough, {})), Kind::invalidEmail);
    // Nine characters remain after trimming, one below the minimum of ten. The padded text has
    // thirteen, so counting before trimming would let it pass. Six screenshots are also too many,
    // which puts the message check before theirs.
    EXPECT_EQ(failureKind(submitForm(" a@b.c ", "  123456789  ", six)), Kind::messageTooShort);
    EXPECT_EQ(failureKind(submitForm("a@b.c", longEnough, six)), Kind::tooManyScreenshots);
    // The second picture is one byte above 5 * 1024 * 1024 = 5242880. It stands second so that
    // checking just the first would fail.
    EXPECT_EQ(failureKind(submitForm("a@b.c", longEnough,
                                     {screenshot("a.png", 1), screenshot("b.png", 5242881)})),
              Kind::screenshotTooLarge);
    EXPECT_EQ(session.requestCount, 0);

    // Both limits are inclusive: five files of exactly 5242880 bytes are accepted.
    std::vector<ZarnFeedbackScreenshot> fiveAtTheLimit(5, screenshot("s.png", 5242880));
    // The display counts a megabyte as a million bytes, so 5242880 becomes 5.2, whereas the size
    // limit uses 1024 * 1024.
    EXPECT_EQ(fiveAtTheLimit.front().formattedSize(), "5.2 MB");
    // The second pair of parentheses runs the call; without it nothing would be sent.
    submitForm("a@b.c", longEnough, fiveAtTheLimit)();
    EXPECT_EQ(session.requestCount, 1);
    EXPECT_EQ(session.last.url, "https://feedback.example/api/v1/feedback");
    EXPECT_EQ(session.last.method, "POST");
    EXPECT_EQ(session.last.idleTimeout, std::chrono::seconds(25));
    EXPECT_EQ(session.last.timeout, std::chrono::milliseconds(0));
}

TEST(ZarnFeedbackService, AcceptsHttpsAndPlainHttpOnlyToThisMachine) {
    // An address with an endpoint must be accepted and lead to exactly that URL. One without must
    // be refused as invalidEndpoint.
    struct Case { std::string base; std::optional<std::string> endpoint; };
    // Outer white space and trailing slashes are removed, while a path in the base is kept. For
    // plain http the complete host has to match: 127.0.0.1.example.com merely begins like a
    // loopback address and belongs to another machine.
    for (const auto& [base, endpoint] : std::vector<Case>{
             {"  https://feedback.example/  \n", "https://feedback.example/api/v1/feedback"},
             {"https://feedback.example/base//", "https://feedback.example/base/api/v1/feedback"},
             {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/v1/feedback"},
             {"http://localhost:9", "http://localhost:9/api/v1/feedback"},
             {"http://[::1]:9", "http://[::1]:9/api/v1/feedback"},
             {"http://feedback.example", std::nullopt},
             {"http://127.0.0.1.example.com", std::nullopt},
             {"ftp://feedback.example", std::nullopt},
             {"file:///etc", std::nullopt},
             {"not an address", std::nullopt}}) {
        // A new session for every row, so an address can't pass on the URL an earlier row left
        // behind.
        RecordingSession session;
        if (endpoint) {
            submitWith(session, base);
            EXPECT_EQ(session.last.url, *endpoint) << base;
        } else {
            EXPECT_EQ(failureKind([&] { submitWith(session, base); }), ZarnFeedbackError::Kind::invalidEndpoint)
                << base;
        }
    }
}

TEST(ZarnFeedbackService, ResolvesTheBaseAddressFromOverrideEnvironmentDefaultsThenDefault) {
    // The defaults and the environment are shared by the process, so the test clears both first to
    // reach the built-in address, then adds the sources from weakest to strongest.
    auto& defaults = ZarnUserDefaults::shared();
    ::unsetenv("TINDRALUX_FEEDBACK_BASE_URL");
    defaults.remove("com.tindralux.feedbackBaseURL");
    EXPECT_EQ(ZarnFeedbackService::resolvedBaseURL(std::nullopt), "https://tindralux.com");

    defaults.set("com.tindralux.feedbackBaseURL", " https://defaults.example/ ");
    // An override of blanks counts as none given, so the stored default is used, trimmed of its
    // spaces and final slash.
    EXPECT_EQ(ZarnFeedbackService::resolvedBaseURL(std::string("  ")), "https://defaults.example");
    ::setenv("TINDRALUX_FEEDBACK_BASE_URL", "https://environment.example\n", 1);
    // The environment wins over the stored default, which is still set; its line break is trimmed.
    EXPECT_EQ(ZarnFeedbackService::resolvedBaseURL(std::nullopt), "https://environment.example");
    // The override wins over both other sources. Slashes are stripped from the front as well as
    // from the end.
    EXPECT_EQ(ZarnFeedbackService::resolvedBaseURL(std::string("/https://override.example/")),
              "https://override.example");
    ::setenv("TINDRALUX_FEEDBACK_BASE_URL", " \t", 1);
    // A blank variable is skipped in the same way as a blank override and does not produce an
    // empty address.
    EXPECT_EQ(ZarnFeedbackService::resolvedBaseURL(std::nullopt), "https://defaults.example");

    ::unsetenv("TINDRALUX_FEEDBACK_BASE_URL");
    defaults.remove("com.tindralux.feedbackBaseURL");
}

TEST(ZarnFeedbackService, FillsSubjectSlugAndOptionalFieldsAsTheFormDemands) {
    struct Case {
        std::string appName;
        ZarnFeedbackKind kind;
        std::string subject;
        std::string senderName;
        // Names just the fields a row is about; other parts of the form are not checked.
        std::map<std::string, std::optional<std::string>> expected;  // none: part left out
    };
    // Two characters are too few for a subject, so " ab " is replaced by one built from the
    // application name and the kind's title, while " abc " is trimmed and kept. An empty sender is
    // left out altogether. A new application idea has a fixed slug whatever the application is
    // called, and a name without letters or digits has no slug but is still sent as the program
    // name.
    for (const auto& [appName, kind, subject, senderName, expected] : std::vector<Case>{
             {"Sorvik Studio", ZarnFeedbackKind::feature, " ab ", "",
              {{"subject", "Sorvik Studio — Feature & Improvement"}, {"sender_name", std::nullopt},
               {"program_slug", "sorvikstudio"}}},
             {"Sorvik", ZarnFeedbackKind::general, " abc ", " Ada ",
              {{"subject", "abc"}, {"sender_name", "Ada"}, {"type", "general"}}},
             {"Sorvik", ZarnFeedbackKind::newApp, "Idea", "", {{"program_slug", "new_app"}, {"type", "new_app"}}},
             {"!!! ---", ZarnFeedbackKind::bug, "Hello", "", {{"program_slug", std::nullopt},
                                                              {"program_name", "!!! ---"}}}}) {
        RecordingSession session;
        submitWith(session, "https://feedback.example", {}, appName, subject, kind, senderName);
        std::string contentType;
        for (const auto& [name, value] : session.last.headers) {
            if (name == "Content-Type") contentType = value;
        }
        std::map<std::string, std::string> sent;
        for (const auto& part : splitParts(session.last.body, boundaryOf(contentType))) {
            // The 6 skips name=" itself, and the next line cuts at the closing quote. The field
            // name is thus read from the raw header text.
            auto name = part.headers.substr(part.headers.find("name=\"") + 6);
            sent[name.substr(0, name.find('"'))] = part.content;
        }
        for (const auto& [field, value] : expected) {
            if (value) {
                // A missing part reads as an empty string here, which differs from the expected
                // text and fails the row.
                EXPECT_EQ(sent[field], *value) << appName << " " << field;
            } else {
                EXPECT_FALSE(sent.contains(field)) << appName << " " << field;
            }
        }
    }
}

TEST(ZarnFeedbackService, BuildsTheMultipartBodyLineByLine) {
    // The type and the filename both contain line breaks, and the filename a quote as well. Inside
    // a header line these characters must disappear.
    auto shot = screenshot("a\"b\rc\nd.png", 0, "image/png\r\nX-Evil: 1");
    shot.data = "PNG";
    // An empty value drops the whole part. The quote is removed from the field name, but the line
    // break in the value stays, since content may hold any bytes.
    auto body = ZarnFeedbackService::buildMultipartBody("B", {{"type", "bug"}, {"empty", ""}, {"na\"me", "v\r\nw"}},
                                                        {shot});
    // The text after the type's line break ends up inside the Content-Type line and forms no
    // header of its own. The body closes with the boundary and two more dashes.
    EXPECT_EQ(body,
              "--B\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nbug\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nv\r\nw\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"screenshots[]\"; filename=\"abcd.png\"\r\n"
              "Content-Type: image/pngX-Evil: 1\r\n\r\nPNG\r\n"
              "--B--\r\n");
}

TEST(ZarnFeedbackService, BuildsTheFeedbackPageAddress) {
    struct Case { std::string appName; ZarnAppVersion version; ZarnLanguage language; std::optional<std::string> base;
                  std::optional<std::string> url; };
    // Percent-encodes the system text independently of the service, because it differs between
    // machines. Letters, digits and -._~ stay; other bytes become % and two upper-case hex digits,
    // so a space turns into %20.
    const std::string os = "&os=" + [] {
        std::string encoded;
        // Unsigned, because isalnum is undefined for negative values, which a plain char can have
        // for non-ASCII bytes.
        for (unsigned char character : ZarnFeedbackService::currentOSDescription()) {
            if (std::isalnum(character) || std::string_view("-._~").find(character) != std::string_view::npos) {
                encoded.push_back(static_cast<char>(character));
            } else {
                encoded += fmt::format("%{:02X}", character);
            }
        }
        return encoded;
    }();
    // The path depends on the language. "..." has no usable slug and the second version is empty,
    // so both parameters are left out. Plain http to another machine gives no address at all, as
    // it does for submitting.
    for (const auto& [appName, pageVersion, language, base, url] : std::vector<Case>{
             {"Sorvik", version, ZarnLanguage::tr, std::string("https://site.example/"),
              "https://site.example/tr/geri-bildirim?type=bug&source=desktop_app" + os + "&app=sorvik&version=1.4.2"},
             {"...", ZarnAppVersion{"", "1"}, ZarnLanguage::ptBR, std::string("https://site.example"),
              "https://site.example/pt-BR/feedback?type=bug&source=desktop_app" + os},
             {"Sorvik", version, ZarnLanguage::en, std::string("http://site.example"), std::nullopt}}) {
        EXPECT_EQ(ZarnFeedbackService::webFeedbackURL(appName, pageVersion, ZarnFeedbackKind::bug, language, base), url);
    }
}

TEST(ZarnFeedbackService, NormalisesApplicationSlugsToLettersAndDigits) {
    for (const auto& [name, slug] : std::vector<std::pair<std::string, std::string>>{
             {"Sorvik", "sorvik"}, {"Sorvik Studio Pro", "sorvikstudiopro"}, {"Çalar-Saat 2!", "çalarsaat2"},
             {"İstanbul", "i̇stanbul"}, {"--- !!!", ""}}) {
        EXPECT_EQ(ZarnFeedbackService::normalizedAppSlug(name), slug) << name;
    }
}

TEST(ZarnFeedbackService, DescribesTheRealOperatingSystem) {
    struct Case { std::string osRelease; std::string kernel; std::string machine; std::string text; };
    // PRETTY_NAME is preferred, then NAME with VERSION_ID; comment lines and the quotes around a
    // value are dropped. An empty machine name takes its brackets with it, and with no release
    // information the kernel part stands alone, without a leading comma.
    for (const auto& [osRelease, kernel, machine, text] : std::vector<Case>{
             {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
              "6.1.0-18-amd64", "x86_64", "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 (x86_64)"},
             {"# comment\nNAME=Fedora\nVERSION_ID=40\n", "6.8.5", "aarch64", "Fedora 40, Linux 6.8.5 (aarch64)"},
             {"PRETTY_NAME='Odd \\ Name'\n", "6.8", "", "Odd \\ Name, Linux 6.8"},
             {"", "6.8", "x86_64", "Linux 6.8 (x86_64)"}}) {
        EXPECT_EQ(ZarnFeedbackService::osDescription(osRelease, kernel, machine), text);
    }
    // The real text varies, so just the parts that hold on any Linux machine are checked.
    auto current = ZarnFeedbackService::currentOSDescription();
    EXPECT_NE(current.find("Linux "), std::string::npos) << current;
    EXPECT_EQ(current.find("macOS"), std::string::npos) << current;
}

TEST(ZarnFeedbackService, ResolvesTheApplicationNameFromTheBundle) {
    auto folder = sorvik::test::makeTemporaryDirectory("bundle");
    auto plist = [](const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
    };
    sorvik::test::writeFile(folder / "Info.plist",
                            plist("<key>CFBundleDisplayName</key><string>  Sorvik Studio \n</string>"
                                  "<key>CFBundleName</key><string>Sorvik</string>"));
    // The display name comes before the bundle name and is trimmed.
    EXPECT_EQ(ZarnFeedbackService::resolvedCurrentAppName(ZarnBundle(folder), "Fallback"), "Sorvik Studio");
    sorvik::test::writeFile(folder / "Info.plist",
                            plist("<key>CFBundleDisplayName</key><string> </string>"
                                  "<key>CFBundleName</key><string>Sorvik</string>"));
    // A display name of blanks counts as missing. The same folder is read through a new
    // ZarnBundle, so an earlier reading of the plist must not be reused.
    EXPECT_EQ(ZarnFeedbackService::resolvedCurrentAppName(ZarnBundle(folder), "Fallback"), "Sorvik");
    // No bundle name: the process's own name.
    auto empty = sorvik::test::makeTemporaryDirectory("bundle");
    // The expected text is the name of the test executable, so renaming that target breaks this
    // line. The given fallback is not used while the process has a name.
    EXPECT_EQ(ZarnFeedbackService::resolvedCurrentAppName(ZarnBundle(empty), "Fallback"), "ZarnKitTests");
}

TEST(ZarnFeedbackService, TakesAClipboardScreenshotAsPNG) {
    struct FakeClipboard : ZarnFeedbackClipboard {
        std::optional<std::string> png, image;
        std::optional<std::string> pngData() override { return png; }
        std::optional<std::string> imageAsPNG() override { return image; }
    };
    // Has to run before a clipboard is installed: with none, the answer is empty and not an error.
    EXPECT_EQ(ZarnFeedbackService::readScreenshotFromPasteboard(), std::nullopt);
    // The test keeps its own pointer to the installed object, which lets it change the contents
    // for each row without installing it again.
    auto clipboard = std::make_shared<FakeClipboard>();
    ZarnFeedbackClipboard::setShared(clipboard);
    struct Case { std::optional<std::string> png, image, taken; };
    // Ready PNG data is preferred to a converted image. Empty PNG data counts as none, so the
    // image is used.
    for (const auto& [png, image, taken] : std::vector<Case>{
             {"PNG-BYTES", "IMAGE", "PNG-BYTES"}, {"", "IMAGE", "IMAGE"}, {std::nullopt, "IMAGE", "IMAGE"},
             {std::nullopt, std::nullopt, std::nullopt}}) {
        clipboard->png = png;
        clipboard->image = image;
        auto shot = ZarnFeedbackService::readScreenshotFromPasteboard();
        // Fatal, so that a screenshot appearing where none is expected can't lead to reading an
        // empty value below.
        ASSERT_EQ(shot.has_value(), taken.has_value());
        if (!shot) continue;
        EXPECT_EQ(shot->data, *taken);
        EXPECT_EQ(shot->mimeType, "image/png");
        // The middle of the name is left unchecked; its start and its ending are fixed.
        EXPECT_EQ(shot->filename.rfind("clipboard-", 0), 0u);
        EXPECT_EQ(shot->filename.substr(shot->filename.size() - 4), ".png");
    }
    // Removes the fake so that later tests in this process don't read from it.
    ZarnFeedbackClipboard::setShared(nullptr);
}

TEST(ZarnFeedbackKind, ListsFourKindsWithRawValuesSymbolsAndTitles) {
    struct Case { ZarnFeedbackKind kind; std::string raw; std::string symbol; std::string english; std::string turkish; };
    std::vector<Case> cases = {
        {ZarnFeedbackKind::bug, "bug", "ladybug.fill", "Bug Report", "Hata Bildirimi"},
        {ZarnFeedbackKind::feature, "feature", "sparkles", "Feature & Improvement", "Özellik & İyileştirme"},
        {ZarnFeedbackKind::newApp, "new_app", "lightbulb.fill", "New App Idea", "Yeni Program Fikri"},
        {ZarnFeedbackKind::general, "general", "bubble.left.and.bubble.right.fill", "General Feedback", "Genel Görüş"}};
    // Fatal, since the loop indexes both lists by the same position. The order of the kinds is
    // therefore checked too.
    ASSERT_EQ(ZarnFeedbackKind::allCases().size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& [kind, raw, symbol, english, turkish] = cases[index];
        EXPECT_EQ(ZarnFeedbackKind::allCases()[index], kind);
        EXPECT_EQ(kind.rawValue(), raw);
        EXPECT_EQ(kind.symbolName(), symbol);
        EXPECT_EQ(kind.title(ZarnLanguage::en), english);
        EXPECT_EQ(kind.title(ZarnLanguage::tr), turkish);
        EXPECT_EQ(ZarnFeedbackKind::fromRawValue(raw), kind);
    }
    // "newApp" is the C++ name and not the raw value "new_app", so it is refused like wrong case,
    // padding and empty text.
    for (auto raw : {"Bug", "newApp", " bug", ""}) {
        EXPECT_EQ(ZarnFeedbackKind::fromRawValue(raw), std::nullopt) << raw;
    }
}

TEST(ZarnFeedbackError, DescribesItselfInBothLanguages) {
    struct Case { ZarnFeedbackError error; std::string english; std::string turkish; };
    // The limits given to the two screenshot errors appear in their texts. A rejection shows the
    // server's words unchanged in both languages, and a network failure puts its reason in
    // brackets. The ten characters named in the last text match the minimum that the validation
    // test checks.
    for (const auto& [error, english, turkish] : std::vector<Case>{
             {ZarnFeedbackError::tooManyScreenshots(5), "You can attach up to 5 screenshots.",
              "En fazla 5 ekran görüntüsü ekleyebilirsiniz."},
             {ZarnFeedbackError::screenshotTooLarge(5), "Each screenshot must be smaller than 5 MB.",
              "Her ekran görüntüsü en fazla 5 MB olabilir."},
             {ZarnFeedbackError::serverRejected("Nope"), "Nope", "Nope"},
             {ZarnFeedbackError::networkFailure("timed out"),
              "Could not reach tindralux.com (timed out). You can open the feedback page in your browser instead.",
              "tindralux.com adresine ulaşılamadı (timed out). Dilerseniz tarayıcıdan göndermeyi deneyebilirsiniz."},
             {ZarnFeedbackError::invalidEndpoint(), "Feedback server address could not be resolved.",
              "Geri bildirim sunucu adresi çözümlenemedi."},
             {ZarnFeedbackError::invalidEmail(), "Please enter a valid email address.",
              "Lütfen geçerli bir e-posta adresi girin."},
             {ZarnFeedbackError::messageTooShort(), "Please write a bit more detail (at least 10 characters).",
              "Lütfen en az 10 karakterlik kısa bir açıklama yazın."}}) {
        EXPECT_EQ(error.errorDescription(ZarnLanguage::en), english);
        EXPECT_EQ(error.errorDescription(ZarnLanguage::tr), turkish);
    }
}
