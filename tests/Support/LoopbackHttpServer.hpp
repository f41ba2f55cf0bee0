#pragma once

// Header-only: test programs that include it link cpp-httplib themselves.
#include <httplib.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace sorvik::test {

// An HTTP server on 127.0.0.1 at a free port, serving on its own thread from start() until
// stop() or destruction. Register routes on `server` first: in the set-up function passed
// in (which starts it at once), or before calling start().
class LoopbackHttpServer {
public:
    LoopbackHttpServer() = default;
    template <typename SetUp>
    explicit LoopbackHttpServer(SetUp setUp) {
        setUp(server);
        start();
    }
    ~LoopbackHttpServer() { stop(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void start() {
        port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no loopback port for the test server");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        // stop() before the loop runs would be lost and leave the destructor waiting for ever.
        while (!server.is_running()) std::this_thread::yield();
    }
    void stop() {
        if (!thread_.joinable()) return;
        server.stop();
        thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    httplib::Server server;

private:
    int port_ = 0;
    std::thread thread_;
};

} // namespace sorvik::test
