/*
 * Runs a loopback HTTP server whose single handler records the request, looks up a scripted reply
 * by method and path, and sends it back. A test scripts replies with reply(), points its client at
 * baseURL(), and afterwards inspects what arrived through received(), last() or requestCount().
 * The handler runs on the server's side while the test calls these methods, so one mutex guards
 * both the script and the record. The accessors return copies, which stay valid while further
 * requests come in.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Support/LoopbackHttpServer.hpp"

// The account gateway's stand-in on 127.0.0.1: answers each method and path
// with a scripted reply (404 when none) and keeps every request it got.
class ZarnCreditsFakeGateway {
public:
    struct Reply {
        // Not explicit, so a bare status such as 503 can be passed where a Reply is expected; it
        // then has an empty body and no extra headers.
        Reply(int status = 200, std::string body = {}, std::multimap<std::string, std::string> headers = {})
            : status(status), body(std::move(body)), headers(std::move(headers)) {}
        int status;
        std::string body;
        std::multimap<std::string, std::string> headers;
    };
    struct Received {
        std::string method;
        std::string target;  // as sent, percent-encoding kept
        // Plain string keys, so lookups are case-sensitive here, unlike in the HTTP library: a
        // name must be spelled as the client sent it.
        std::multimap<std::string, std::string> headers;
        std::string body;

        // Gives an empty string both for a missing header and for one sent empty; hasHeader tells
        // the two apart.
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
                // Held for the recording and the lookup together, so received_.back() is still
                // this request while its headers are filled in. The reply is copied out, and the
                // response is built after the lock is released.
                std::lock_guard lock(mutex_);
                received_.push_back({request.method, request.target, {}, request.body});
                for (const auto& [name, value] : request.headers) received_.back().headers.emplace(name, value);
                // Looks up by the decoded path, while the record keeps the raw target. A GET for
                // /a%20b?x=1 finds the reply scripted for "/a b" and is recorded as "/a%20b?x=1".
                if (auto found = replies_.find({request.method, request.path}); found != replies_.end()) {
                    reply = found->second;
                }
            }
            response.status = reply.status;
            for (const auto& [name, value] : reply.headers) response.set_header(name, value);
            response.set_content(reply.body, "application/json");
        };
        // The pattern matches any path, so unscripted ones also reach the handler and are recorded
        // before they get the 404. A verb not registered here, such as PATCH, does not.
        http_.server.Get(".*", handler);
        http_.server.Post(".*", handler);
        http_.server.Put(".*", handler);
        http_.server.Delete(".*", handler);
        http_.start();
    }
    // The handler uses the members below: it must be done before they go.
    ~ZarnCreditsFakeGateway() { http_.stop(); }
    // The handler holds a pointer to this object, so a copy would answer from the original's
    // members. Deleting the copy operations also rules out moving.
    ZarnCreditsFakeGateway(const ZarnCreditsFakeGateway&) = delete;
    ZarnCreditsFakeGateway& operator=(const ZarnCreditsFakeGateway&) = delete;

    std::string baseURL() const { return http_.baseURL(); }

    // `path` without the query, percent-decoded.
    void reply(const std::string& method, const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        // Replaces an earlier reply for the same method and path. A reply is not used up, so
        // repeated requests get it until it is scripted anew.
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
    sorvik::test::LoopbackHttpServer http_;
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Reply> replies_;
    std::vector<Received> received_;
};
