#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/JSON/ZarnJSON.hpp"

namespace {

const std::string objectPathText{ZarnDistributedNotificationCenter::objectPath};
const std::string interfaceText{ZarnDistributedNotificationCenter::interfaceName};
const std::string signalText{ZarnDistributedNotificationCenter::signalName};

nlohmann::json readUserInfo(const std::string& text) {
    if (text.empty() || text.size() > ZarnDistributedNotificationCenter::maximumUserInfoLength)
        return nlohmann::json::object();
    try {
        nlohmann::json value = ZarnJSON::parse(text);
        if (value.is_object()) return value;
    } catch (const ZarnJSONError&) {
    }
    return nlohmann::json::object();
}

} // namespace

struct ZarnDistributedNotificationCenter::State {
    struct Observer {
        Token token;
        std::string name;
        Callback callback;
        std::shared_ptr<bool> active; // guarded by observerMutex
    };

    // Guards the bus objects; never held while an observer runs.
    std::mutex busMutex;
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> sender;
    sdbus::Slot match;

    std::mutex observerMutex;
    std::vector<Observer> observers;
    Token nextToken = 1;

    // Call with busMutex held.
    bool connect() {
        if (connection) return true;
        try {
            auto newConnection = sdbus::createSessionBusConnection();
            auto newSender = sdbus::createObject(*newConnection, objectPathText);
            newSender->registerSignal(interfaceText, signalText, "sss");
            newSender->finishRegistration();
            auto newMatch = newConnection->addMatch(
                "type='signal',path='" + objectPathText + "',interface='" + interfaceText + "',member='" +
                    signalText + "'",
                [this](sdbus::Message& message) { deliver(message); });
            newConnection->enterEventLoopAsync();
            connection = std::move(newConnection);
            sender = std::move(newSender);
            match = std::move(newMatch);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }

    void deliver(sdbus::Message& message) {
        ZarnDistributedNotification notification;
        std::string userInfoText;
        try {
            message >> notification.name >> notification.object >> userInfoText;
            if (!message) return; // fewer arguments than Posted has
        } catch (const sdbus::Error&) {
            return; // not the signature we speak
        }
        if (notification.name.empty()) return;
        notification.userInfo = readUserInfo(userInfoText);

        std::vector<Observer> matching;
        {
            std::lock_guard lock(observerMutex);
            for (const Observer& observer : observers)
                if (observer.name.empty() || observer.name == notification.name) matching.push_back(observer);
        }
        for (const Observer& observer : matching) {
            {
                std::lock_guard lock(observerMutex);
                if (!*observer.active) continue;
            }
            observer.callback(notification);
        }
    }

    ~State() {
        std::lock_guard lock(busMutex);
        if (!connection) return;
        connection->leaveEventLoop();
        match.reset();
        sender.reset();
        connection.reset();
    }
};

ZarnDistributedNotificationCenter& ZarnDistributedNotificationCenter::shared() {
    // Never destroyed: its bus thread may still deliver while the process exits.
    static auto* center = new ZarnDistributedNotificationCenter();
    return *center;
}

ZarnDistributedNotificationCenter::ZarnDistributedNotificationCenter() : state_(std::make_unique<State>()) {}

ZarnDistributedNotificationCenter::~ZarnDistributedNotificationCenter() = default;

bool ZarnDistributedNotificationCenter::post(const std::string& name, const std::string& object,
                                             const nlohmann::json& userInfo) {
    if (name.empty()) return false;
    std::string userInfoText;
    try {
        userInfoText = ZarnJSON::compact(userInfo.is_null() ? nlohmann::json::object() : userInfo);
    } catch (const ZarnJSONError&) {
        return false;
    }
    std::lock_guard lock(state_->busMutex);
    if (!state_->connect()) return false;
    try {
        state_->sender->emitSignal(signalText).onInterface(interfaceText).withArguments(name, object, userInfoText);
        return true;
    } catch (const sdbus::Error&) {
        return false;
    }
}

ZarnDistributedNotificationCenter::Token ZarnDistributedNotificationCenter::addObserver(std::string name,
                                                                                         Callback callback) {
    Token token;
    {
        std::lock_guard lock(state_->observerMutex);
        token = state_->nextToken++;
        state_->observers.push_back({token, std::move(name), std::move(callback), std::make_shared<bool>(true)});
    }
    std::lock_guard lock(state_->busMutex);
    state_->connect();
    return token;
}

void ZarnDistributedNotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(state_->observerMutex);
    auto& observers = state_->observers;
    const auto found = std::find_if(observers.begin(), observers.end(),
                                    [token](const State::Observer& observer) { return observer.token == token; });
    if (found == observers.end()) return;
    *found->active = false;
    observers.erase(found);
}

bool ZarnDistributedNotificationCenter::isConnected() {
    std::lock_guard lock(state_->busMutex);
    return state_->connect();
}
