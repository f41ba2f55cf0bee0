#pragma once

#include <any>
#include <string>

#include <nlohmann/json.hpp>

// One posted notification: its name, an optional sender-defined object and
// user information.
struct ZarnNotification {
    std::string name;
    std::any object;
    nlohmann::json userInfo = nlohmann::json::object();
};
