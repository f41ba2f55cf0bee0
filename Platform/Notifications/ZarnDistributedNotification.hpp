#pragma once

#include <string>

#include <nlohmann/json.hpp>

// A notification that crossed the session bus from some process of the user:
// nothing in it is trusted (the user information is whatever parsed).
struct ZarnDistributedNotification {
    std::string name;
    std::string object;
    nlohmann::json userInfo = nlohmann::json::object();
};
