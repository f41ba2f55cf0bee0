#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "Platform/Keychain/ZarnSecretBackend.hpp"

// Secrets in this process's memory only: for tests and for hosts without a
// secret service that must still run. Locking it makes the items unreadable,
// as a locked keyring does, while their presence stays known.
class ZarnMemorySecretBackend : public ZarnSecretBackend {
public:
    void store(std::string_view service, std::string_view account, std::string_view secret) override;
    std::optional<std::string> lookup(std::string_view service, std::string_view account) override;
    ZarnSecretPresence presence(std::string_view service, std::string_view account) override;
    void remove(std::string_view service, std::string_view account) override;

    void setLocked(bool locked);
    // Makes the next store fail with this status (0 clears it).
    void failNextStore(int status);
    std::size_t itemCount() const;

private:
    using Key = std::pair<std::string, std::string>;
    mutable std::mutex mutex_;
    std::map<Key, std::string> items_;
    bool locked_ = false;
    int nextStoreFailure_ = 0;
};
