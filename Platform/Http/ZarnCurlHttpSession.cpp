/*
 * Performs one HTTP exchange on a fresh libcurl easy handle, either collecting the body or passing
 * it to handlers as it arrives. run() checks the request, sets the options, calls perform() and
 * turns the outcome into a response or a ZarnHttpTransportError. The callbacks cannot throw
 * through libcurl, so they record why they stopped in Transfer or IdleWatch and return a value
 * that aborts the transfer. run() reads those records afterwards, before it looks at libcurl's own
 * result code.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include <curl/curl.h>
#include <sys/socket.h>

#include "Platform/Http/ZarnHttpSession.hpp"

namespace {

// curl_global_init must have finished before a handle is made; call_once makes concurrent first
// requests wait for it.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// NUL counts as well, because the text reaches libcurl as a C string and would be cut off there.
bool carriesLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

// One request's state, shared with libcurl's callbacks.
struct Transfer {
    // A reference: the caller's request has to outlive the transfer.
    const ZarnHttpRequest& request;
    const ZarnHttpStreamHandlers* handlers;  // none: the body is collected
    CURL* handle;
    ZarnHttpResponse response{};
    std::size_t received = 0;
    bool headDelivered = false;
    bool stoppedByHandler = false;
    bool tooLarge = false;
    std::exception_ptr failure{};  // thrown by a handler; C code must not unwind it
};

// Hands status and headers to onHead at most once and answers whether to go on. The flag is set
// before the call, so a handler that throws is not called again.
bool deliverHead(Transfer& transfer) {
    if (transfer.headDelivered) return true;
    transfer.headDelivered = true;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.response.statusCode);
    return !transfer.handlers->onHead || transfer.handlers->onHead(transfer.response.statusCode, transfer.response.headers);
}

// Takes one piece of the body. Returning a count other than the one offered makes libcurl end the
// transfer with CURLE_WRITE_ERROR; the field set beforehand tells run() the reason.
size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    const std::size_t cap = transfer.request.maxResponseBytes;
    // Written as a subtraction so that the sum cannot overflow. With a cap of 100 and 80 received,
    // 20 more bytes fit (80 > 80 is false) but 21 do not (80 > 79). Testing length first keeps cap
    // - length from wrapping.
    if (cap != 0 && (length > cap || transfer.received > cap - length)) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.received += length;
    if (transfer.handlers == nullptr) {
        transfer.response.body.append(data, length);
        return length;
    }
    try {
        if (!deliverHead(transfer) ||
            (transfer.handlers->onBody && !transfer.handlers->onBody(std::string_view(data, length)))) {
            transfer.stoppedByHandler = true;
            return 0;
        }
    } catch (...) {
        // Kept here and rethrown by run() once libcurl has returned.
        transfer.failure = std::current_exception();
        return 0;
    }
    return length;
}

// Receives one header line per call, line end included. "Content-Type: text/html\r\n" is stored as
// "content-type" and "text/html". Repeated names stay separate entries, and lines without a colon,
// such as the blank one that ends the head, are passed over.
size_t appendHeader(char* data, size_t size, size_t count, void* context) {
    std::string_view line(data, size * count);
    auto& headers = *static_cast<ZarnHttpHeaders*>(context);
    // A new status line starts the headers of another response (an interim one came first).
    if (line.substr(0, 5) == "HTTP/") {
        headers.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
        auto value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        // A value of nothing but blanks has no first character to cut from and becomes empty.
        value = first == std::string_view::npos ? std::string_view() : value.substr(first, last - first + 1);
        headers.emplace_back(std::move(name), std::string(value));
    }
    return size * count;
}

// Progress as the transfer callback sees it: the time anything last moved.
struct IdleWatch {
    std::chrono::milliseconds limit{0};
    // No real byte count is -1, so the first callback registers as movement and starts the clock
    // there.
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    bool expired = false;
};

// Called by libcurl regularly, also while nothing moves. Bytes in both directions are added up, so
// an upload keeps the request alive while no reply has come. A non-zero return ends the transfer
// with CURLE_ABORTED_BY_CALLBACK, and expired tells run() that idleness was the cause.
int watchIdleness(void* context, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                  curl_off_t uploaded) {
    (void)downloadTotal;
    (void)uploadTotal;
    auto* watch = static_cast<IdleWatch*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != watch->moved) {
        watch->moved = downloaded + uploaded;
        watch->lastMove = now;
        return 0;
    }
    if (now - watch->lastMove >= watch->limit) {
        watch->expired = true;
        return 1;
    }
    return 0;
}

struct MultiHandle {
    CURLM* handle = curl_multi_init();
    ~MultiHandle() { curl_multi_cleanup(handle); }
};

// Runs the transfer; with a stop token it runs on a multi handle that a stop wakes at once.
CURLcode perform(CURL* handle, const std::stop_token& stopToken, bool& cancelled) {
    // A default-constructed token can never be stopped, so the simpler blocking call is enough.
    if (!stopToken.stop_possible()) return curl_easy_perform(handle);
    if (stopToken.stop_requested()) {
        cancelled = true;
        return CURLE_ABORTED_BY_CALLBACK;
    }
    MultiHandle multi;
    if (multi.handle == nullptr || curl_multi_add_handle(multi.handle, handle) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    {
        // The callback runs on the thread that requests the stop. Its destructor waits for a call
        // in progress, and the enclosing block ends it before the multi handle is taken apart.
        std::stop_callback wake(stopToken, [&multi] { curl_multi_wakeup(multi.handle); });
        int running = 1;
        while (true) {
            if (curl_multi_perform(multi.handle, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                // curl_multi_perform reports only the state of the multi handle; the transfer's
                // own result comes from its DONE message.
                while (CURLMsg* message = curl_multi_info_read(multi.handle, &left)) {
                    if (message->msg == CURLMSG_DONE) result = message->data.result;
                }
                break;
            }
            // A stop arriving between this check and the poll is not lost: a wake-up sent
            // beforehand makes the next poll return at once.
            if (!stopToken.stop_requested() && curl_multi_poll(multi.handle, nullptr, 0, 1000, nullptr) != CURLM_OK) {
                result = CURLE_RECV_ERROR;
                break;
            }
            if (stopToken.stop_requested()) {
                cancelled = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
        }
    }
    // The easy handle must leave the multi handle before either is cleaned up.
    curl_multi_remove_handle(multi.handle, handle);
    return result;
}

// Owns the header list along with the handle, since libcurl keeps only a pointer to the list
// during the transfer.
struct EasyHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    }
};

} // namespace

namespace {

// Runs after the socket is created and before it connects. A failed setsockopt is ignored, so the
// request goes on with the kernel's buffer size.
int capSendBuffer(void* context, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int bytes = *static_cast<const int*>(context);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    return CURL_SOCKOPT_OK;
}

// A null handlers pointer means the body is collected into the response.
ZarnHttpResponse run(const ZarnHttpRequest& request, const ZarnHttpStreamHandlers* handlers, int sendBufferBytes) {
    initialiseCurlOnce();
    for (const auto& [name, value] : request.headers) {
        // A colon in a name is refused too: it would end the name early and turn the rest into
        // part of the value.
        if (carriesLineBreak(name) || carriesLineBreak(value) || name.find(':') != std::string::npos) {
            throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::refusedAddress,
                                         "A request header carries a line break.");
        }
    }
    if (carriesLineBreak(request.method) || carriesLineBreak(request.url)) {
        throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::refusedAddress, "The address is not valid.");
    }

    EasyHandle easy;
    if (easy.handle == nullptr) {
        throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::other, "The network library failed to start.");
    }
    CURL* handle = easy.handle;
    Transfer transfer{request, handlers, handle};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process and
    // its other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads 0 as no limit, so a negative time-out also means none.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(request.timeout.count(), 0)));
    IdleWatch idle;
    if (request.idleTimeout.count() > 0) {
        idle.limit = request.idleTimeout;
        // Connecting gets the same limit, as there are no bytes to watch yet.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watchIdleness);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &idle);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
    if (sendBufferBytes > 0) {
        curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, capSendBuffer);
        curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &sendBufferBytes);
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer.response.headers);
    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        // Replaces only the method word; whether a body is sent is decided by the POSTFIELDS
        // options below.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // POST and PUT go through here with an empty body too, so that they announce a length of 0.
    // The explicit size lets bodies contain NUL bytes, and libcurl reads them from the request
    // without copying.
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }
    for (const auto& [name, value] : request.headers) {
        // curl_slist_append copies the string, so the temporary may go.
        easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
    }
    // Large bodies would otherwise wait for a "100 Continue" first.
    easy.headers = curl_slist_append(easy.headers, "Expect:");
    // A POST without a body would otherwise claim to carry a form.
    const bool namesContentType = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
        return curl_strequal(header.first.c_str(), "Content-Type") != 0;
    });
    if (request.body.empty() && !namesContentType) {
        easy.headers = curl_slist_append(easy.headers, "Content-Type:");
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, easy.headers);

    bool cancelled = false;
    CURLcode result = perform(handle, request.stopToken, cancelled);
    // The order matters: a handler's exception and an oversized reply both surface as
    // CURLE_WRITE_ERROR, so the recorded causes are tested before the result code.
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (cancelled) {
        throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::cancelled, "The request was cancelled.");
    }
    if (transfer.tooLarge) {
        throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::replyTooLarge,
                                     "The reply is larger than " + std::to_string(request.maxResponseBytes) + " bytes.");
    }
    // A write error caused by a handler answering false is a normal end, and the response is
    // returned with what is known so far.
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.stoppedByHandler)) {
        auto kind = ZarnHttpTransportError::Kind::other;
        if (result == CURLE_OPERATION_TIMEDOUT) kind = ZarnHttpTransportError::Kind::timedOut;
        if (result == CURLE_ABORTED_BY_CALLBACK && idle.expired) {
            throw ZarnHttpTransportError(
                ZarnHttpTransportError::Kind::timedOut,
                "Nothing was sent or received for " + std::to_string(request.idleTimeout.count()) + " ms");
        }
        if (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT) {
            kind = ZarnHttpTransportError::Kind::refusedAddress;
        }
        // The error buffer holds the more specific text, but libcurl does not fill it for each
        // failure.
        std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        throw ZarnHttpTransportError(kind, reason);
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.statusCode);
    // An exception from onHead may pass straight through here, as libcurl is no longer on the call
    // stack.
    if (handlers != nullptr && !transfer.stoppedByHandler) {
        // A reply without a body still shows its head.
        deliverHead(transfer);
    }
    return std::move(transfer.response);
}

} // namespace

// Fallback for sessions that only implement send(). A false from onHead skips the body, and the
// body is cleared in either case so that the result looks like that of a real stream.
ZarnHttpResponse ZarnHttpSession::stream(const ZarnHttpRequest& request, const ZarnHttpStreamHandlers& handlers) {
    ZarnHttpResponse response = send(request);
    if ((!handlers.onHead || handlers.onHead(response.statusCode, response.headers)) && handlers.onBody &&
        !response.body.empty()) {
        handlers.onBody(response.body);
    }
    response.body.clear();
    return response;
}

ZarnHttpResponse ZarnCurlHttpSession::send(const ZarnHttpRequest& request) {
    return run(request, nullptr, sendBufferBytes_);
}

ZarnHttpResponse ZarnCurlHttpSession::stream(const ZarnHttpRequest& request, const ZarnHttpStreamHandlers& handlers) {
    return run(request, &handlers, sendBufferBytes_);
}

ZarnCurlHttpSession& ZarnCurlHttpSession::shared() {
    static ZarnCurlHttpSession session;
    return session;
}
