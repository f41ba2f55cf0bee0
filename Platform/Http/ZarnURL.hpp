#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An absolute URL as libcurl's parser reads it.
struct ZarnURL {
    std::string scheme;  // lower case
    std::string host;    // without brackets for IPv6
    std::string path;
    std::string port;    // as written, else the scheme's default ("443", "80")

    // An absolute URL with a host, or nothing.
    static std::optional<ZarnURL> parse(std::string_view text);

    // localhost, 127.0.0.0/8 and ::1: addresses that never leave the machine.
    static bool isLoopbackHost(std::string_view host);

    // Same scheme, host and port: one origin, which a credential may follow.
    static bool sameOrigin(std::string_view left, std::string_view right);

    // An address a secret may go to: https, or http to a loopback host only.
    static bool isSecureOrLoopback(std::string_view text);

    // Every byte but ASCII letters, digits and `plain` as %XX (upper-case digits). The default
    // keeps the unreserved characters: right for query names and values.
    static std::string percentEncoded(std::string_view text, std::string_view plain = "-._~");

    // The URL with the items appended to its query, names and values
    // percent-encoded; nothing when the text is no URL.
    static std::optional<std::string> withQueryItems(std::string_view url,
                                                     const std::vector<std::pair<std::string, std::string>>& items);
};
