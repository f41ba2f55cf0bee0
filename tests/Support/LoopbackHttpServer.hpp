#pragma once

// Header-only: test programs that include it link cpp-httplib themselves.
#include <httplib.h>

#include <string>
#include <thread>

namespace sorvik::test {

// An HTTP server on 127.0.0.1 at a free port, serving on its own thread from construction until
// destruction. Register routes on `server` in the set-up function passed in.
class LoopbackHttpServer {
public:
    template <typename SetUp>
    explicit LoopbackHttpServer(SetUp setUp) {
        setUp(server);
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
    }
    ~LoopbackHttpServer() {
        server.stop();
        thread_.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    httplib::Server server;

private:
    int port_ = 0;
    std::thread thread_;
};

} // namespace sorvik::test
