#pragma once

#include "Platform/Keychain/ZarnSecretBackend.hpp"

// The user's keyring through the freedesktop Secret Service (libsecret), in its
// default collection (the login keyring). Talks to the service directly, never
// to libsecret's file fallback, so a secret is never kept in a plain file.
class ZarnSecretServiceBackend : public ZarnSecretBackend {
public:
    void store(std::string_view service, std::string_view account, std::string_view secret) override;
    std::optional<std::string> lookup(std::string_view service, std::string_view account) override;
    ZarnSecretPresence presence(std::string_view service, std::string_view account) override;
    void remove(std::string_view service, std::string_view account) override;
};
