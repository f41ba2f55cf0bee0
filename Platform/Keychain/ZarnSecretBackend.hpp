#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether an item exists, learnt without ever asking the user anything.
enum class ZarnSecretPresence { absent, present, presentButLocked };

// One generic secret per (service, account) pair. Implementations never write a
// secret to a plain file.
class ZarnSecretBackend {
public:
    virtual ~ZarnSecretBackend() = default;

    // Adds the item, replacing any item of the pair; throws ZarnKeychainError.
    virtual void store(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // The stored bytes; none for a missing item and for every failure.
    virtual std::optional<std::string> lookup(std::string_view service, std::string_view account) = 0;
    virtual ZarnSecretPresence presence(std::string_view service, std::string_view account) = 0;
    // Failures, a missing item among them, are ignored.
    virtual void remove(std::string_view service, std::string_view account) = 0;
};
