/*
 * Runs an HTTP server on the loopback address for tests and keeps a copy of what each handled
 * request carried. Handlers are registered first, each wrapped so that it records before it
 * answers, then the server starts. Server threads and the test share the list of requests, so a
 * mutex guards it and readers get a copy.
 */
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Support/LoopbackHttpServer.hpp"

namespace sorvik::test {

// What a fake AI server received.
struct ReceivedHTTPRequest {
    std::string method;
    std::string path;
    // The comparer ignores case, as HTTP header names do, and the multimap keeps repeated headers.
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    std::string body;

    // Gives an empty string for an absent header; hasHeader tells that apart from a header with an
    // empty value.
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
    bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }
};

// A stand-in for AI servers on 127.0.0.1 (chat back-ends, the catalog server, local model
// servers): answers with the handlers given and keeps every request it got.
class ZarnAITestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    ZarnAITestServer() = default;
    // Stops serving before the members go. The mutex and the list are destroyed ahead of http_,
    // and the handlers use both.
    ~ZarnAITestServer() { stop(); }
    ZarnAITestServer(const ZarnAITestServer&) = delete;
    ZarnAITestServer& operator=(const ZarnAITestServer&) = delete;

    void get(const std::string& path, Handler handler) { http_.server.Get(path, recorded(std::move(handler))); }
    void post(const std::string& path, Handler handler) { http_.server.Post(path, recorded(std::move(handler))); }

    // Starts listening; register handlers first.
    void start() { http_.start(); }
    void stop() { http_.stop(); }

    std::string baseURL() const { return http_.baseURL(); }
    int port() const { return http_.port(); }

    std::vector<ReceivedHTTPRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    Handler recorded(Handler handler) {
        // The wrapper holds this, so the object has to stay in place once a handler is registered.
        return [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
            ReceivedHTTPRequest received{request.method, request.path, {}, request.body};
            for (const auto& [name, value] : request.headers) received.headers.emplace(name, value);
            {
                // The lock covers just the append, so a handler may itself call requests() without
                // a deadlock.
                std::lock_guard lock(mutex_);
                requests_.push_back(std::move(received));
            }
            handler(request, response);
        };
    }

    LoopbackHttpServer http_;
    std::mutex mutex_;
    std::vector<ReceivedHTTPRequest> requests_;
};

} // namespace sorvik::test
