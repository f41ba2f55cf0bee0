#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Notifications/ZarnNotification.hpp"

// In-process named notifications. Thread-safe; observers run on the posting
// thread, never under the centre's lock, so they may post or (un)register.
class ZarnNotificationCenter {
public:
    using Callback = std::function<void(const ZarnNotification&)>;
    using Token = std::uint64_t;

    // The process's default centre.
    static ZarnNotificationCenter& shared();

    // An empty name observes every notification. Tokens are never 0.
    Token addObserver(std::string name, Callback callback);
    // After this returns the observer is not called again by later posts; a
    // call already running on another thread may still finish.
    void removeObserver(Token token);

    void post(const ZarnNotification& notification);
    void post(std::string name, nlohmann::json userInfo = nlohmann::json::object());

private:
    struct Observer {
        Token token;
        std::string name;
        Callback callback;
        std::shared_ptr<bool> active; // guarded by mutex_
    };

    std::mutex mutex_;
    std::vector<Observer> observers_;
    Token nextToken_ = 1;
};
