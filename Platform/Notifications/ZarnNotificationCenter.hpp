#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Notifications/ZarnNotification.hpp"
#include "Platform/Notifications/ZarnObserverList.hpp"

// In-process named notifications. Thread-safe; observers run on the posting
// thread, never under the centre's lock, so they may post or (un)register.
class ZarnNotificationCenter {
public:
    using Callback = ZarnObserverList<ZarnNotification>::Callback;
    using Token = ZarnObserverList<ZarnNotification>::Token;

    // The process's default centre.
    static ZarnNotificationCenter& shared();

    // An empty name observes every notification. Tokens are never 0.
    Token addObserver(std::string name, Callback callback) { return observers_.add(std::move(name), std::move(callback)); }
    // After this returns the observer is not called again by later posts; a
    // call already running on another thread may still finish.
    void removeObserver(Token token) { observers_.remove(token); }

    void post(const ZarnNotification& notification) { observers_.deliver(notification.name, notification); }
    void post(std::string name, nlohmann::json userInfo = nlohmann::json::object());

private:
    ZarnObserverList<ZarnNotification> observers_;
};
