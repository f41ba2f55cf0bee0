#pragma once

#include <chrono>
#include <string>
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
    enum class Kind { timedOut, refusedAddress, other };
    ZarnHttpTransportError(Kind kind, std::string description)
        : ZarnError(std::move(description)), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// Sends one request and waits for its whole reply; any HTTP status is a reply.
// Throws ZarnHttpTransportError when there is none. Callable from any thread.
class ZarnHttpSession {
public:
    virtual ~ZarnHttpSession() = default;
    virtual ZarnHttpResponse send(const ZarnHttpRequest& request) = 0;
};

// libcurl: http and https only, redirects not followed, header values that
// carry line breaks refused (they could smuggle further headers).
class ZarnCurlHttpSession : public ZarnHttpSession {
public:
    ZarnHttpResponse send(const ZarnHttpRequest& request) override;

    // A session shared by callers that bring none.
    static ZarnCurlHttpSession& shared();
};
