#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"

#include <mutex>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Notifications/ZarnObserverList.hpp"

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
    // Guards the bus objects; never held while an observer runs.
    std::mutex busMutex;
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IObject> sender;
    sdbus::Slot match;

    ZarnObserverList<ZarnDistributedNotification> observers;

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
        observers.deliver(notification.name, notification);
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
    const Token token = state_->observers.add(std::move(name), std::move(callback));
    std::lock_guard lock(state_->busMutex);
    state_->connect();
    return token;
}

void ZarnDistributedNotificationCenter::removeObserver(Token token) { state_->observers.remove(token); }

bool ZarnDistributedNotificationCenter::isConnected() {
    std::lock_guard lock(state_->busMutex);
    return state_->connect();
}
