#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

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

struct BodySink {
    std::string* body;
    std::size_t limit;  // 0: no limit
    bool overflowed = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<BodySink*>(context);
    if (sink->limit != 0 && sink->body->size() + size * count > sink->limit) {
        sink->overflowed = true;
        return 0;  // a short count makes libcurl stop the transfer
    }
    sink->body->append(data, size * count);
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
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    BodySink sink{&response.body, request.maxResponseBytes};
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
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
    // A POST without a body would otherwise claim to carry a form.
    const bool namesContentType = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
        return curl_strequal(header.first.c_str(), "Content-Type") != 0;
    });
    if (request.body.empty() && !namesContentType) {
        easy.headers = curl_slist_append(easy.headers, "Content-Type:");
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, easy.headers);

    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_WRITE_ERROR && sink.overflowed) {
        throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::replyTooLarge,
                                     "The reply is larger than " + std::to_string(request.maxResponseBytes) +
                                         " bytes.");
    }
    if (result != CURLE_OK) {
        auto kind = ZarnHttpTransportError::Kind::other;
        if (result == CURLE_OPERATION_TIMEDOUT) kind = ZarnHttpTransportError::Kind::timedOut;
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
