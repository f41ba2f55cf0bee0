/*
 * Receives the browser's redirect at the end of a sign-in, on a small HTTP server that only this
 * machine can reach. bindEphemeralLoopback opens the listening socket; awaitCallback ties a stop
 * token to the cancel signal and runs blockingAcceptLoop, which polls both and serves one
 * connection at a time. Each request is cut down to its target, parsed, and judged by its code,
 * state and error: it yields a hit, leaves the wait running, or ends it with a throw. The
 * listening socket is not closed here after a successful bind, so that stays with the caller.
 */
#include "ZarnKit/Cloud/ZarnLoopbackHTTP.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZarnKit/Cloud/ZarnCreditsError.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace ZarnLoopbackHTTP {
namespace {

// Bounds the stack buffer and also the total read from one connection, so an endless request line
// stops at 8192 bytes.
constexpr std::size_t maxRequestBytes = 8192;
constexpr int connectionTimeoutSeconds = 5;

// Closes the half-made socket before throwing, since the caller has not received the descriptor
// yet and could not close it.
[[noreturn]] void failBinding(int fd, std::string_view english, std::string_view turkish) {
    if (fd >= 0) ::close(fd);
    throw ZarnCreditsError::signInFailed(zarnText(english, turkish));
}

// Closes a browser connection unless it is handed on.
class Connection {
public:
    explicit Connection(int fd) : fd_(fd) {}
    // No copies: two owners would close the same descriptor number twice, and by the second time
    // it could belong to another connection.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    // Leaves -1 behind, so the destructor skips the close and the new holder is the sole owner.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int hexValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

// Undoes %XX escapes, or gives none for a broken escape or a result that is not UTF-8. "%C3"
// becomes 12 * 16 + 3 = 195. A plus sign stays a plus; it is not read as a space.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded.push_back(text[index]);
            continue;
        }
        // Both digits must lie inside the text: "%41" has size 3 and passes at index 0 (2 < 3),
        // "%4" has size 2 and is refused.
        if (index + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[index + 1]);
        const int low = hexValue(text[index + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        index += 2;
    }
    // Checked on the whole result, because one character may span several escapes: "%C3%A7" is a
    // single letter, while "%C3" alone is invalid.
    if (!ZarnProcessText::isValidUTF8(decoded)) return std::nullopt;
    return decoded;
}

// What a URL's path and query may hold: the RFC 3986 characters, nothing else.
bool isURLCharacter(unsigned char character) {
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/?%";
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || allowed.find(static_cast<char>(character)) != std::string_view::npos;
}

std::string reasonPhrase(int status) { return status == 200 ? "OK" : "Bad Request"; }

// The accepted socket is blocking, so without these limits a browser that connects and sends
// nothing would hold up the accept loop. The five seconds apply to each receive or send call, not
// to the whole exchange.
void setTimeouts(int fd) {
    const timeval timeout{connectionTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

// One browser connection: a hit, nothing (answered, wait on), or a thrown end of the wait.
std::optional<ZarnLoopbackCallbackHit> handleConnection(int fd, std::string_view expectedState,
                                                        ZarnLanguage language) {
    // Owns the descriptor from here on, so every return and throw below closes it, except the hit,
    // which releases it.
    Connection connection(fd);
    setTimeouts(fd);
    const auto target = readRequestTarget(fd);
    if (!target) return std::nullopt;
    const auto parsed = parseTarget(*target);
    if (!parsed) {
        writeRawResponse(fd, pageResponse(Page::invalidRequest, language));
        return std::nullopt;
    }
    // Browsers ask for these on their own; a bodiless answer keeps such a request from being
    // treated as a callback with a missing code.
    if (parsed->path == "/favicon.ico" || parsed->path == "/robots.txt") {
        writeRawResponse(fd, emptyResponse());
        return std::nullopt;
    }
    // A missing item reads as an empty string, so absent and empty are handled alike below.
    const auto item = [&](const char* name) -> std::string {
        const auto found = parsed->items.find(name);
        return found == parsed->items.end() ? std::string() : found->second;
    };
    const std::string code = ZarnUnicodeText::trimmed(item("code"));
    const std::string state = ZarnUnicodeText::trimmed(item("state"));
    // Only the portal knows the state: an error without it is anyone's request and ends nothing.
    if (const std::string error = item("error"); !error.empty() && !state.empty() && state == expectedState) {
        const std::string detail = ZarnCreditsError::shownText(
            parsed->items.count("error_description") ? item("error_description") : error);
        // The page goes out before the throw, because unwinding closes the connection.
        writeRawResponse(fd, pageResponse(Page::declined, language, detail));
        throw ZarnCreditsError::signInFailed(detail);
    }
    if (code.empty()) {
        writeRawResponse(fd, pageResponse(Page::missingCode, language));
        return std::nullopt;
    }
    if (state.empty() || state != expectedState) {
        writeRawResponse(fd, pageResponse(Page::stateMismatch, language));
        throw ZarnCreditsError::signInFailed(zarnText("OAuth state mismatch during loopback sign-in.",
                                                      "Geri çağrı güvenlik doğrulaması başarısız oldu."));
    }
    // No page is written yet: the result of the sign-in is still open, so the connection travels
    // with the code to whoever can report it.
    return ZarnLoopbackCallbackHit{code, connection.release()};
}

} // namespace

// Gives a listening socket and its port; the caller owns the descriptor. Connections can queue as
// soon as listen succeeds, so a browser that arrives before the accept loop starts is not turned
// away.
Listener bindEphemeralLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) failBinding(fd, "Could not open local loopback socket.", "Yerel bağlantı soketi açılamadı.");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free one, which is why getsockname has to read the real number
    // back after the bind.
    address.sin_port = 0;
    // Only the loopback address is bound, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        failBinding(fd, "Could not bind loopback callback port.", "Yerel geri çağrı portu bağlanamadı.");
    }
    if (::listen(fd, 8) != 0) {
        failBinding(fd, "Could not listen on loopback callback port.", "Yerel geri çağrı portu dinlenemedi.");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || ntohs(bound.sin_port) == 0) {
        failBinding(fd, "Could not determine assigned loopback port.", "Atanan yerel port okunamadı.");
    }
    return {fd, ntohs(bound.sin_port)};
}

// Waits for the callback until a hit, a failure, the timeout, a cancel or a stop request. The stop
// callback is unregistered on return, and its destructor waits for a call running in another
// thread, so the signal is not used after this function ends.
ZarnLoopbackCallbackHit awaitCallback(int listenFD, std::string_view expectedState, double timeoutSeconds,
                                      ZarnLoopbackCancelSignal& cancelSignal, std::stop_token stop) {
    // Runs at once when the stop was requested before.
    const std::stop_callback onStop(stop, [&cancelSignal] { cancelSignal.fire(); });
    return blockingAcceptLoop(listenFD, expectedState, timeoutSeconds, cancelSignal);
}

ZarnLoopbackCallbackHit blockingAcceptLoop(int listenFD, std::string_view expectedState, double timeoutSeconds,
                                           ZarnLoopbackCancelSignal& cancelSignal) {
    using Clock = std::chrono::steady_clock;
    // At least a second; at most a day, which keeps the deadline within the clock's range.
    const double seconds = std::isnan(timeoutSeconds) ? 1.0 : std::clamp(timeoutSeconds, 1.0, 86400.0);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    const ZarnLanguage language = ZarnLanguage::current();
    // A cancel fired before the wait began ends it here, without a poll.
    if (cancelSignal.isCancelled()) throw ZarnCreditsError::signInCancelled();
    while (true) {
        // Rounded up: a wait cut to whole milliseconds would end just before its deadline.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) throw ZarnCreditsError::signInTimedOut();
        const int readFD = cancelSignal.readDescriptor();
        pollfd watched[2] = {{listenFD, POLLIN, 0}, {readFD, POLLIN, 0}};
        // A slice is at most a minute, so a 90 second wait polls for up to 60000 ms and then 30000
        // ms. The upper bound is also what limits the delay of a cancel when there is no
        // descriptor to wake the poll.
        const int sliceMs = static_cast<int>(std::clamp<std::int64_t>(remaining.count(), 100, 60000));
        // The signal's descriptor is second in the array, so a count of 1 leaves it out when it is
        // -1.
        const int ready = ::poll(watched, readFD >= 0 ? 2 : 1, sliceMs);
        if (ready < 0) {
            // An interrupted poll is no failure: the loop goes round and works out the remaining
            // time again from the fixed deadline.
            if (errno != EINTR) {
                throw ZarnCreditsError::signInFailed("Loopback poll error (" + std::to_string(errno) + ").");
            }
        } else {
            // Looked at before the listening socket, so a cancel wins over a browser that became
            // ready in the same poll.
            if (cancelSignal.isCancelled()) throw ZarnCreditsError::signInCancelled();
            if (readFD >= 0 && (watched[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
                throw ZarnCreditsError::signInCancelled();
            }
            if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
                const int client = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    // A browser that gave up before the accept is no failure of the sign-in.
                    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) {
                        throw ZarnCreditsError::signInFailed("Loopback accept error (" + std::to_string(errno) +
                                                             ").");
                    }
                } else if (auto hit = handleConnection(client, expectedState, language)) {
                    // Ownership of the open connection passes to the caller with the hit. An empty
                    // result instead means the connection is already closed and the wait goes on.
                    return *hit;
                }
            }
        }
        // Catches a cancel that came while a connection was being served, or during an interrupted
        // poll.
        if (cancelSignal.isCancelled()) throw ZarnCreditsError::signInCancelled();
    }
}

// Reads until the first line is complete, the limit is reached, the peer closes, or a receive
// fails or times out. Whatever has arrived by then goes to requestTarget, which decides if it is
// usable.
std::optional<std::string> readRequestTarget(int fd) {
    std::string bytes;
    char buffer[maxRequestBytes];
    while (bytes.size() < maxRequestBytes) {
        const ssize_t count = ::recv(fd, buffer, maxRequestBytes - bytes.size(), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The UTF-8 test keeps reading when the last chunk ends in the middle of a character,
        // since requestTarget refuses such bytes.
        if (bytes.find("\r\n") != std::string::npos && ZarnProcessText::isValidUTF8(bytes)) break;
    }
    return requestTarget(bytes);
}

// Takes the second word of the first line: "GET /cb?code=x HTTP/1.1" gives "/cb?code=x". Repeated
// spaces count as one, and fewer than two words give none.
std::optional<std::string> requestTarget(std::string_view bytes) {
    if (!ZarnProcessText::isValidUTF8(bytes)) return std::nullopt;
    const std::string_view line = bytes.substr(0, bytes.find("\r\n"));
    std::vector<std::string_view> words;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    if (words.size() < 2) return std::nullopt;
    return std::string(words[1]);
}

// One send may take only part of the text: if 600 of 1000 bytes go out, the next call starts at
// byte 600. A failure or timeout ends the writing silently, so the sign-in does not depend on the
// browser getting its page.
void writeRawResponse(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::send(fd, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

std::optional<Target> parseTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') return std::nullopt;
    if (!std::all_of(target.begin(), target.end(), [](char c) { return isURLCharacter(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    const std::size_t question = target.find('?');
    Target parsed;
    // Decoded only to refuse broken escapes. The path is kept as it was sent, so "/favicon%2Eico"
    // does not match "/favicon.ico".
    const auto path = percentDecoded(target.substr(0, question));
    if (!path) return std::nullopt;
    parsed.path = std::string(target.substr(0, question));
    if (question == std::string_view::npos) return parsed;
    const std::string_view query = target.substr(question + 1);
    // The bound includes the size itself, so an empty query or a trailing "&" gives one last empty
    // item, which is skipped. In "a=1&" the starts are 0 and 4, and the next, 5, ends the loop.
    for (std::size_t start = 0; start <= query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        // Split at the first equals sign and before decoding, so "code=a=b" has the value "a=b",
        // and an escaped "&" or "=" stays part of its value.
        const std::size_t equals = item.find('=');
        if (equals != std::string_view::npos) {
            const auto name = percentDecoded(item.substr(0, equals));
            const auto value = percentDecoded(item.substr(equals + 1));
            if (!name || !value) return std::nullopt;
            // A repeated name keeps its last value.
            parsed.items[*name] = *value;
        } else if (!percentDecoded(item)) {
            return std::nullopt;
        }
        start = end + 1;
    }
    return parsed;
}

// Works on single characters of the input, so an ampersand it has added is not escaped again:
// "<b>" becomes "&lt;b&gt;".
std::string escapedHTML(std::string_view text) {
    std::string escaped;
    for (char character : text) {
        switch (character) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped.push_back(character);
        }
    }
    return escaped;
}

std::string emptyResponse() { return "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"; }

// Builds the full response, headers and body. The detail is used only by the declined page; the
// other pages have fixed texts in the given language.
std::string pageResponse(Page page, ZarnLanguage language, std::string_view detail) {
    struct Look {
        int status;
        const char* accent;
        std::string title, message;
    };
    const auto text = [language](std::string_view en, std::string_view tr) { return zarnText(en, tr, language); };
    Look look;
    switch (page) {
    case Page::invalidRequest:
        look = {400, "#ff647c", text("Invalid request", "Geçersiz istek"),
                text("You can close this tab and try again.", "Bu sekmeyi kapatıp yeniden deneyebilirsiniz.")};
        break;
    case Page::declined:
        look = {400, "#ff647c", text("Connection declined", "Bağlantı reddedildi"), std::string(detail)};
        break;
    case Page::missingCode:
        look = {400, "#ffb84d", text("Missing authorization code", "Yetkilendirme kodu eksik"),
                text("You can close this tab and try connecting again.",
                     "Bu sekmeyi kapatıp yeniden bağlanmayı deneyebilirsiniz.")};
        break;
    case Page::stateMismatch:
        look = {400, "#ff647c", text("Connection verification failed", "Bağlantı doğrulanamadı"),
                text("Security state mismatch. Please close this tab and try again.",
                     "Güvenlik durumu uyuşmadı. Bu sekmeyi kapatıp yeniden deneyebilirsiniz.")};
        break;
    case Page::connected:
        look = {200, "#3ee6a8", text("✓ Tindralux Account Connected", "✓ Tindralux Hesabı Bağlandı"),
                text("Your shared credits are ready across all Tindralux apps. You can close this browser tab.",
                     "Ortak kredileriniz tüm Tindralux uygulamalarında kullanıma hazır. Bu tarayıcı sekmesini "
                     "kapatabilirsiniz.")};
        break;
    case Page::codeRefused:
        look = {400, "#ff647c", text("Connection code expired or invalid", "Bağlantı kodu geçersiz veya süresi doldu"),
                text("Please return to your Tindralux app and click Connect again.",
                     "Lütfen Tindralux uygulamanıza dönüp yeniden Bağlan düğmesine tıklayın.")};
        break;
    }
    // Escaped here for every page, because the declined message comes from the request. Callers
    // pass plain text; escaping it earlier would show the entities.
    const std::string title = escapedHTML(look.title);
    const std::string message = escapedHTML(look.message);
    const std::string body =
        "<!doctype html>\n"
        "<html lang=\"en\">\n"
        "<head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n"
        "<body style=\"font-family:-apple-system,BlinkMacSystemFont,system-ui,sans-serif;background:#0d0e1a;"
        "color:#f8fafc;padding:48px;text-align:center;line-height:1.5\">\n"
        "<div style=\"max-width:460px;margin:0 auto;padding:28px;border-radius:16px;"
        "background:rgba(255,255,255,0.06);border:1px solid rgba(255,255,255,0.14)\">\n"
        "<h2 style=\"color:" + std::string(look.accent) + ";margin:0 0 12px 0\">" + title + "</h2>\n"
        "<p style=\"color:rgba(255,255,255,0.78);margin:0\">" + message + "</p>\n"
        "</div>\n"
        "</body>\n"
        "</html>";
    // The length is the body's size in bytes, not characters, taken after escaping: the check mark
    // of the connected page counts as three. A smaller number would make the browser cut the page
    // short.
    return "HTTP/1.1 " + std::to_string(look.status) + " " + reasonPhrase(look.status) +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace ZarnLoopbackHTTP
