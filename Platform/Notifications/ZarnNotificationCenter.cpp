#include "Platform/Notifications/ZarnNotificationCenter.hpp"

#include <algorithm>

ZarnNotificationCenter& ZarnNotificationCenter::shared() {
    static ZarnNotificationCenter center;
    return center;
}

ZarnNotificationCenter::Token ZarnNotificationCenter::addObserver(std::string name, Callback callback) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    observers_.push_back({token, std::move(name), std::move(callback), std::make_shared<bool>(true)});
    return token;
}

void ZarnNotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(observers_.begin(), observers_.end(),
                                    [token](const Observer& observer) { return observer.token == token; });
    if (found == observers_.end()) return;
    *found->active = false;
    observers_.erase(found);
}

void ZarnNotificationCenter::post(const ZarnNotification& notification) {
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Observer& observer : observers_)
            if (observer.name.empty() || observer.name == notification.name) matching.push_back(observer);
    }
    for (const Observer& observer : matching) {
        {
            std::lock_guard lock(mutex_);
            if (!*observer.active) continue;
        }
        observer.callback(notification);
    }
}

void ZarnNotificationCenter::post(std::string name, nlohmann::json userInfo) {
    post(ZarnNotification{std::move(name), {}, std::move(userInfo)});
}
