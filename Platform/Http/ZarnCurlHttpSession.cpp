#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "Platform/Http/ZarnHttpSession.hpp"

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool carriesLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

size_t appendBody(char* data, size_t size, size_t count, void* context) {
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

size_t appendHeader(char* data, size_t size, size_t count, void* context) {
    std::string_view line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
        auto value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        value = first == std::string_view::npos ? std::string_view() : value.substr(first, last - first + 1);
        static_cast<ZarnHttpHeaders*>(context)->emplace_back(std::move(name), std::string(value));
    }
    return size * count;
}

// Progress as the transfer callback sees it: the time anything last moved.
struct IdleWatch {
    std::chrono::milliseconds limit{0};
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    bool expired = false;
};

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

struct EasyHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(handle);
    }
};

} // namespace

ZarnHttpResponse ZarnCurlHttpSession::send(const ZarnHttpRequest& request) {
    initialiseCurlOnce();
    for (const auto& [name, value] : request.headers) {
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
    ZarnHttpResponse response;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = easy.handle;
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(request.timeout.count(), 0)));
    IdleWatch idle;
    if (request.idleTimeout.count() > 0) {
        idle.limit = request.idleTimeout;
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watchIdleness);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &idle);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }
    for (const auto& [name, value] : request.headers) {
        easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
    }
    // Large bodies would otherwise wait for a "100 Continue" first.
    easy.headers = curl_slist_append(easy.headers, "Expect:");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, easy.headers);

    CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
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
        std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        throw ZarnHttpTransportError(kind, reason);
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.statusCode);
    return response;
}

ZarnCurlHttpSession& ZarnCurlHttpSession::shared() {
    static ZarnCurlHttpSession session;
    return session;
}
