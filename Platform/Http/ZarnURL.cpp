#include "Platform/Http/ZarnURL.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <arpa/inet.h>
#include <curl/curl.h>

namespace {

struct URLHandle {
    CURLU* handle = curl_url();
    ~URLHandle() { curl_url_cleanup(handle); }
};

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || text == nullptr) {
        return std::nullopt;
    }
    std::string value(text);
    curl_free(text);
    return value;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

} // namespace

std::optional<ZarnURL> ZarnURL::parse(std::string_view text) {
    URLHandle url;
    if (url.handle == nullptr || text.find('\0') != std::string_view::npos ||
        curl_url_set(url.handle, CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = part(url.handle, CURLUPART_SCHEME);
    auto host = part(url.handle, CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    std::string bareHost = *host;
    if (bareHost.size() > 2 && bareHost.front() == '[' && bareHost.back() == ']') {
        bareHost = bareHost.substr(1, bareHost.size() - 2);
    }
    return ZarnURL{lowercased(*scheme), lowercased(bareHost), part(url.handle, CURLUPART_PATH).value_or("/")};
}

bool ZarnURL::isLoopbackHost(std::string_view host) {
    std::string name = lowercased(std::string(host));
    if (name == "localhost" || name == "localhost.") {
        return true;
    }
    in_addr address4{};
    if (::inet_pton(AF_INET, name.c_str(), &address4) == 1) {
        return (ntohl(address4.s_addr) >> 24) == 127;
    }
    in6_addr address6{};
    if (::inet_pton(AF_INET6, name.c_str(), &address6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&address6);
    }
    return false;
}

std::optional<std::string> ZarnURL::withQueryItems(std::string_view text,
                                                   const std::vector<std::pair<std::string, std::string>>& items) {
    URLHandle url;
    if (url.handle == nullptr ||
        curl_url_set(url.handle, CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    for (const auto& [name, value] : items) {
        char* encodedName = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
        char* encodedValue = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
        std::string item = std::string(encodedName ? encodedName : "") + "=" + (encodedValue ? encodedValue : "");
        curl_free(encodedName);
        curl_free(encodedValue);
        if (curl_url_set(url.handle, CURLUPART_QUERY, item.c_str(), CURLU_APPENDQUERY) != CURLUE_OK) {
            return std::nullopt;
        }
    }
    return part(url.handle, CURLUPART_URL);
}
