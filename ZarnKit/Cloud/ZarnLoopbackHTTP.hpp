#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ZarnKit/Cloud/ZarnLoopbackCallbackHit.hpp"
#include "ZarnKit/Cloud/ZarnLoopbackCancelSignal.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

// The one-shot HTTP server of a browser sign-in, on plain sockets bound to
// 127.0.0.1. Writes never raise SIGPIPE (MSG_NOSIGNAL), so a browser that
// closes its tab mid-reply cannot end the program. Every descriptor is
// opened close-on-exec; failures throw ZarnCreditsError.
namespace ZarnLoopbackHTTP {

struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
};

// A listening TCP socket on 127.0.0.1 and a port the system assigns (backlog 8).
Listener bindEphemeralLoopback();

// Waits on the calling thread for the browser's callback with the expected
// state: at least 1 s, until the time-out, or until `stop` is requested or
// the signal fires. Unusable requests are answered and the wait goes on. The
// listener stays open; every other connection is closed.
ZarnLoopbackCallbackHit awaitCallback(int listenFD, std::string_view expectedState, double timeoutSeconds,
                                      ZarnLoopbackCancelSignal& cancelSignal, std::stop_token stop = {});
ZarnLoopbackCallbackHit blockingAcceptLoop(int listenFD, std::string_view expectedState, double timeoutSeconds,
                                           ZarnLoopbackCancelSignal& cancelSignal);

// The second word of the request line (at most 8192 bytes read); nothing for
// a request that is not UTF-8 or has a request line of one word.
std::optional<std::string> readRequestTarget(int fd);
// The same on bytes already read.
std::optional<std::string> requestTarget(std::string_view bytes);
// All of the text, or as much as the peer takes; failures end it silently.
void writeRawResponse(int fd, std::string_view text);

// The path and the query items that have a value (the last of a repeated
// name wins, percent-escapes decoded), or nothing when the target is no URL.
struct Target {
    std::string path;
    std::map<std::string, std::string> items;
};
std::optional<Target> parseTarget(std::string_view target);

enum class Page { invalidRequest, declined, missingCode, stateMismatch, connected, codeRefused };
// The whole HTTP reply with the page; `detail` is the declined page's message.
std::string pageResponse(Page page, ZarnLanguage language, std::string_view detail = {});
// "204 No Content" for favicon and robots requests.
std::string emptyResponse();
// "&", "<", ">" and the double quote as HTML entities.
std::string escapedHTML(std::string_view text);

} // namespace ZarnLoopbackHTTP
