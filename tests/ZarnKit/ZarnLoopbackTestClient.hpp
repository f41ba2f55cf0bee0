#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ZarnKit/Cloud/ZarnLoopbackHTTP.hpp"

// A browser's side of the loopback sign-in, on plain sockets.
namespace ZarnLoopbackTestClient {

// A connection to 127.0.0.1:port, or -1 when nothing listens.
inline int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline std::string readToEnd(int fd) {
    std::string reply;
    char buffer[4096];
    for (ssize_t count; (count = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) reply.append(buffer, count);
    return reply;
}

// The query items of a connect page address.
inline std::map<std::string, std::string> queryOf(const std::string& url) {
    const auto parsed = ZarnLoopbackHTTP::parseTarget(url.substr(url.find('/', url.find("//") + 2)));
    return parsed ? parsed->items : std::map<std::string, std::string>{};
}

// The port of the connect page's "redirect_uri".
inline std::uint16_t callbackPort(const std::string& connectURL) {
    const std::string redirect = queryOf(connectURL).at("redirect_uri");
    return static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
}

} // namespace ZarnLoopbackTestClient
