/*
 * Sends and receives named notifications as signals on the D-Bus session bus. Posting turns the
 * user information into JSON text and emits it on the calling thread; incoming signals are decoded
 * on a bus thread and handed to the observer list. Both directions share one connection, opened on
 * demand under busMutex and replaced after its event loop has ended. The observer list has its own
 * lock and outlives a lost connection, so registrations carry over to the next one.
 */
#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Notifications/ZarnObserverList.hpp"

namespace {

const std::string objectPathText{ZarnDistributedNotificationCenter::objectPath};
const std::string interfaceText{ZarnDistributedNotificationCenter::interfaceName};
const std::string signalText{ZarnDistributedNotificationCenter::signalName};

// Yields a JSON object whatever arrives, so observers can look up keys directly. Text of 1048576
// bytes is still parsed, one byte more gives {}, and so does valid JSON that is no object, such as
// [1,2].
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
    // Runs the connection's event loop; a bus that goes away ends it (sdbus throws out of the
    // loop, which on its own thread would end the process), and the next use connects anew.
    std::thread busThread;
    // Set by the bus thread and read under busMutex by others, hence atomic.
    std::atomic<bool> lost{false};

    ZarnObserverList<ZarnDistributedNotification> observers;

    // Call with busMutex held.
    bool connect() {
        if (connection && !lost) return true;
        disconnect();
        try {
            // The new objects stay in locals until every bus call has succeeded, so a failure
            // leaves the members empty and the next use starts over.
            auto newConnection = sdbus::createSessionBusConnection();
            auto newSender = sdbus::createObject(*newConnection, objectPathText);
            // Three strings: the signature must match the arguments emitted in post() and the
            // order in which deliver() reads them.
            newSender->registerSignal(interfaceText, signalText, "sss");
            newSender->finishRegistration();
            auto newMatch = newConnection->addMatch(
                "type='signal',path='" + objectPathText + "',interface='" + interfaceText + "',member='" +
                    signalText + "'",
                [this](sdbus::Message& message) { deliver(message); });
            // Cleared before the thread starts; clearing it afterwards could erase the loss
            // reported by a loop that ended at once.
            lost = false;
            busThread = std::thread([this, loop = newConnection.get()] {
                try {
                    loop->enterEventLoop();
                } catch (const sdbus::Error&) {
                }
                lost = true;
            });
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

    // Call with busMutex held.
    void disconnect() {
        if (!connection) return;
        // With lost set, the loop has already ended and only the join remains.
        if (!lost) {
            try {
                connection->leaveEventLoop();
            } catch (const sdbus::Error&) {
            }
        }
        // The join comes before the releases, so no delivery is running when the match, the sender
        // and finally the connection they depend on go away.
        if (busThread.joinable()) busThread.join();
        match.reset();
        sender.reset();
        connection.reset();
    }

    ~State() {
        std::lock_guard lock(busMutex);
        disconnect();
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
        // Null user information is sent as {}. The text is made before busMutex is taken, so a
        // large object does not hold up other users of the connection.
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
    // Registered before connecting, so a signal that arrives as soon as the bus is reached already
    // finds the observer. The result of connect() is ignored because the registration stands
    // without a bus.
    const Token token = state_->observers.add(std::move(name), std::move(callback));
    std::lock_guard lock(state_->busMutex);
    state_->connect();
    return token;
}

void ZarnDistributedNotificationCenter::removeObserver(Token token) { state_->observers.remove(token); }

bool ZarnDistributedNotificationCenter::isConnected() {
    // Asking also tries to connect, so this can open a connection and start the bus thread.
    std::lock_guard lock(state_->busMutex);
    return state_->connect();
}
