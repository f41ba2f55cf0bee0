/*
 * Reads the device-code reply key by key; the first missing or mistyped one throws, so no
 * half-filled value is returned.
 */
#include "ZarnKit/Cloud/ZarnDeviceSignInStart.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

ZarnDeviceSignInStart ZarnDeviceSignInStart::decode(const nlohmann::json& object) {
    using namespace ZarnJSON;
    ZarnDeviceSignInStart start;
    // The require helpers throw ZarnJSONError, which leaves decode() and discards start.
    start.deviceCode = requireString(object, "device_code");
    start.userCode = requireString(object, "user_code");
    start.verificationURI = requireString(object, "verification_uri");
    start.verificationURIComplete = requireString(object, "verification_uri_complete");
    start.expiresIn = requireWholeNumber(object, "expires_in");
    start.interval = requireWholeNumber(object, "interval");
    return start;
}
