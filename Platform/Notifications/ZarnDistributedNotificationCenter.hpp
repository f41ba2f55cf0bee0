#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Notifications/ZarnDistributedNotification.hpp"

// Notifications between the applications of the user's session, as D-Bus
// signals on the session bus: object path "/com/tindralux/DistributedNotification",
// interface "com.tindralux.DistributedNotification", signal
// Posted(name: s, object: s, userInfo: s) with the user information as JSON text.
//
// Without a session bus posting answers false and observers hear nothing;
// nothing fails. Observers run on the centre's bus thread; a sender may be any
// process of the session, so observers validate what they receive.
class ZarnDistributedNotificationCenter {
public:
    using Callback = std::function<void(const ZarnDistributedNotification&)>;
    using Token = std::uint64_t;

    static constexpr std::string_view objectPath = "/com/tindralux/DistributedNotification";
    static constexpr std::string_view interfaceName = "com.tindralux.DistributedNotification";
    static constexpr std::string_view signalName = "Posted";
    // Longer user information is dropped on receipt (read as empty).
    static constexpr std::size_t maximumUserInfoLength = 1 << 20;

    // The process's default centre; it lives until the process ends.
    static ZarnDistributedNotificationCenter& shared();

    // Connects to the session bus on first use (and tries again while there is none).
    ZarnDistributedNotificationCenter();
    ~ZarnDistributedNotificationCenter();
    ZarnDistributedNotificationCenter(const ZarnDistributedNotificationCenter&) = delete;
    ZarnDistributedNotificationCenter& operator=(const ZarnDistributedNotificationCenter&) = delete;

    // Answers whether the signal went out: false without a bus, for an empty
    // name, or for user information that cannot be written as JSON.
    bool post(const std::string& name, const std::string& object = {},
              const nlohmann::json& userInfo = nlohmann::json::object());

    // An empty name observes every notification. The token is kept even while
    // there is no bus; the observer starts hearing once one is reached.
    Token addObserver(std::string name, Callback callback);
    void removeObserver(Token token);

    bool isConnected();

private:
    struct State;
    std::unique_ptr<State> state_;
};
