#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/ZarnError.hpp"

using ZarnHttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct ZarnHttpRequest {
    std::string method = "GET";
    std::string url;
    ZarnHttpHeaders headers;
    std::string body;
    // A cap on the whole exchange; 0 for none.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // A reply body longer than this ends the transfer with replyTooLarge; 0 takes any size.
    std::size_t maxResponseBytes = 0;
    // A stop ends the request at once with Kind::cancelled, also while it waits for data.
    std::stop_token stopToken;
    // The exchange ends once nothing was sent or received for this long (the connection
    // included), however long it has lasted; 0 for no such limit.
    std::chrono::milliseconds idleTimeout{0};
};

struct ZarnHttpResponse {
    long statusCode = 0;
    ZarnHttpHeaders headers;  // names lower-cased
    std::string body;
};

// No reply at all: the connection, the time-out or the address failed.
class ZarnHttpTransportError : public ZarnError {
public:
    enum class Kind { timedOut, refusedAddress, replyTooLarge, other, cancelled };
    ZarnHttpTransportError(Kind kind, std::string description)
        : ZarnError(std::move(description)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// What a streamed reply is handed to as it arrives. Either answers false to end
// the transfer early; that is no failure.
struct ZarnHttpStreamHandlers {
    // Once, before any body bytes (names lower-cased).
    std::function<bool(long statusCode, const ZarnHttpHeaders& headers)> onHead;
    std::function<bool(std::string_view bytes)> onBody;
};

// Sends one request and waits for its whole reply; any HTTP status is a reply.
// Throws ZarnHttpTransportError when there is none. Callable from any thread.
class ZarnHttpSession {
public:
    virtual ~ZarnHttpSession() = default;
    virtual ZarnHttpResponse send(const ZarnHttpRequest& request) = 0;

    // The same request with its body handed on piece by piece; answers the status
    // and headers with an empty body. The default sends the whole request and
    // hands its body on in one piece.
    virtual ZarnHttpResponse stream(const ZarnHttpRequest& request, const ZarnHttpStreamHandlers& handlers);
};

// libcurl: http and https only, redirects not followed, header values that
// carry line breaks refused (they could smuggle further headers).
class ZarnCurlHttpSession : public ZarnHttpSession {
public:
    ZarnHttpResponse send(const ZarnHttpRequest& request) override;
    ZarnHttpResponse stream(const ZarnHttpRequest& request, const ZarnHttpStreamHandlers& handlers) override;

    // A session shared by callers that bring none.
    static ZarnCurlHttpSession& shared();

    // Caps each connection's send buffer (0, the default: the kernel's own, which on loopback
    // grows to megabytes), so an upload moves at its reader's pace: tests of the idle limit.
    void setSendBufferBytes(int bytes) noexcept { sendBufferBytes_ = bytes; }

private:
    int sendBufferBytes_ = 0;
};
