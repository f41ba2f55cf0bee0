#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The observers of a notification centre, keyed by notification name (an
// empty name observes all). Thread-safe; observers are called outside the
// lock, so they may post, add or remove observers themselves.
template <typename Notification>
class ZarnObserverList {
public:
    using Callback = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    // Tokens are never 0.
    Token add(std::string name, Callback callback) {
        std::lock_guard lock(mutex_);
        const Token token = nextToken_++;
        observers_.push_back({token, std::move(name), std::move(callback), std::make_shared<bool>(true)});
        return token;
    }

    // Later deliveries skip the observer, including the rest of one running now on this thread.
    void remove(Token token) {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(observers_.begin(), observers_.end(),
                                        [token](const Observer& observer) { return observer.token == token; });
        if (found == observers_.end()) return;
        *found->active = false;
        observers_.erase(found);
    }

    void deliver(const std::string& name, const Notification& notification) const {
        std::vector<Observer> matching;
        {
            std::lock_guard lock(mutex_);
            for (const Observer& observer : observers_)
                if (observer.name.empty() || observer.name == name) matching.push_back(observer);
        }
        for (const Observer& observer : matching) {
            {
                std::lock_guard lock(mutex_);
                if (!*observer.active) continue;
            }
            observer.callback(notification);
        }
    }

private:
    struct Observer {
        Token token;
        std::string name;
        Callback callback;
        std::shared_ptr<bool> active; // guarded by mutex_
    };

    mutable std::mutex mutex_;
    std::vector<Observer> observers_;
    Token nextToken_ = 1;
};
