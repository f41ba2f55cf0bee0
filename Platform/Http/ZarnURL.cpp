/*
 * Splits URLs with libcurl's parser and answers questions about them: whether two share an origin,
 * whether one is https or local, and how it reads with more query items. parse() is the base of
 * these checks. It lower-cases scheme and host and fills in the default port, so that plain string
 * comparison is enough. Text that does not parse yields an empty optional or false.
 */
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

// Answers nothing when the URL lacks the part. libcurl allocates the text, so it is copied and
// then freed with curl_free.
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
    // tolower needs a value in the unsigned char range; a plain char could be negative.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

} // namespace

std::string ZarnURL::percentEncoded(std::string_view text, std::string_view plain) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // Unsigned, so that the shift below gives an index from 0 to 15. A space (0x20) becomes %20,
    // and a two-byte UTF-8 character becomes two escapes.
    for (unsigned char character : text) {
        const bool kept = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                          (character >= '0' && character <= '9') ||
                          plain.find(static_cast<char>(character)) != std::string_view::npos;
        if (kept) {
            encoded.push_back(static_cast<char>(character));
        } else {
            encoded.push_back('%');
            encoded.push_back(digits[character >> 4]);
            encoded.push_back(digits[character & 0x0F]);
        }
    }
    return encoded;
}

std::optional<ZarnURL> ZarnURL::parse(std::string_view text) {
    URLHandle url;
    // The C string would end at a NUL, and only the text before it would be checked.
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
    // An IPv6 host comes back in brackets, which inet_pton in isLoopbackHost() does not accept.
    if (bareHost.size() > 2 && bareHost.front() == '[' && bareHost.back() == ']') {
        bareHost = bareHost.substr(1, bareHost.size() - 2);
    }
    std::string port;
    char* portText = nullptr;
    // Asks for the scheme's default when none is written, so http with and without :80 compare
    // equal. A scheme without a known default leaves the port empty.
    if (curl_url_get(url.handle, CURLUPART_PORT, &portText, CURLU_DEFAULT_PORT) == CURLUE_OK && portText != nullptr) {
        port = portText;
        curl_free(portText);
    }
    return ZarnURL{lowercased(*scheme), lowercased(bareHost), part(url.handle, CURLUPART_PATH).value_or("/"), port};
}

// Judges the text alone, without a name lookup, so another name that resolves to this machine is
// not loopback.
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

// Two texts that both fail to parse are not the same origin.
bool ZarnURL::sameOrigin(std::string_view left, std::string_view right) {
    const auto first = parse(left);
    const auto second = parse(right);
    return first && second && first->scheme == second->scheme && first->host == second->host &&
           first->port == second->port;
}

bool ZarnURL::isSecureOrLoopback(std::string_view text) {
    const auto url = parse(text);
    return url && (url->scheme == "https" || (url->scheme == "http" && isLoopbackHost(url->host)));
}

std::optional<std::string> ZarnURL::withQueryItems(std::string_view text,
                                                   const std::vector<std::pair<std::string, std::string>>& items) {
    if (!parse(text)) {
        return std::nullopt;
    }
    std::string url(text);
    std::string fragment;
    // The fragment is set aside first, so a question mark inside it is not taken for a query.
    // Adding q = "a b" to a URL ending in "/p?x=1#top" gives "/p?x=1&q=a%20b#top".
    if (auto hash = url.find('#'); hash != std::string::npos) {
        fragment = url.substr(hash);
        url.erase(hash);
    }
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [name, value] : items) {
        url.push_back(separator);
        url += percentEncoded(name) + "=" + percentEncoded(value);
        separator = '&';
    }
    return url + fragment;
}
