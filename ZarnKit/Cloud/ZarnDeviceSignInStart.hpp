#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The gateway's reply to a device-code request.
struct ZarnDeviceSignInStart {
    std::string deviceCode;
    std::string userCode;
    std::string verificationURI;
    std::string verificationURIComplete;
    std::int64_t expiresIn = 0;  // seconds
    std::int64_t interval = 0;   // seconds between polls

    // Every key required. Throws ZarnJSONError.
    static ZarnDeviceSignInStart decode(const nlohmann::json& object);

    bool operator==(const ZarnDeviceSignInStart&) const = default;
};
