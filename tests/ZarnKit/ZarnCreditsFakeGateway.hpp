#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <httplib.h>

// The account gateway's stand-in on 127.0.0.1: answers each method and path
// with a scripted reply (404 when none) and keeps every request it got.
class ZarnCreditsFakeGateway {
public:
    struct Reply {
        Reply(int status = 200, std::string body = {}, std::multimap<std::string, std::string> headers = {})
            : status(status), body(std::move(body)), headers(std::move(headers)) {}
        int status;
        std::string body;
        std::multimap<std::string, std::string> headers;
    };
    struct Received {
        std::string method;
        std::string target;  // as sent, percent-encoding kept
        std::multimap<std::string, std::string> headers;
        std::string body;

        std::string header(const std::string& name) const {
            const auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
        bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
    };

    ZarnCreditsFakeGateway() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply{404, "no such route", {}};
            {
                std::lock_guard lock(mutex_);
                received_.push_back({request.method, request.target, {}, request.body});
                for (const auto& [name, value] : request.headers) received_.back().headers.emplace(name, value);
                if (auto found = replies_.find({request.method, request.path}); found != replies_.end()) {
                    reply = found->second;
                }
            }
            response.status = reply.status;
            for (const auto& [name, value] : reply.headers) response.set_header(name, value);
            response.set_content(reply.body, "application/json");
        };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        server_.Put(".*", handler);
        server_.Delete(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would be lost and leave the destructor waiting for ever.
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~ZarnCreditsFakeGateway() {
        server_.stop();
        thread_.join();
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // `path` without the query, percent-decoded.
    void reply(const std::string& method, const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[{method, path}] = std::move(reply);
    }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    Received last() {
        std::lock_guard lock(mutex_);
        return received_.empty() ? Received{} : received_.back();
    }
    std::size_t requestCount() {
        std::lock_guard lock(mutex_);
        return received_.size();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Reply> replies_;
    std::vector<Received> received_;
};
