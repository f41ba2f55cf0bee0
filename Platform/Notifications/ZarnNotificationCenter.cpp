/*
 * Provides the shared in-process centre, created on first use, and a post() that wraps its
 * arguments.
 */
#include "Platform/Notifications/ZarnNotificationCenter.hpp"

ZarnNotificationCenter& ZarnNotificationCenter::shared() {
    static ZarnNotificationCenter center;
    return center;
}

void ZarnNotificationCenter::post(std::string name, nlohmann::json userInfo) {
    post(ZarnNotification{std::move(name), {}, std::move(userInfo)});
}
