#include "ZarnKit/Cloud/ZarnKeychainStore.hpp"

#include <mutex>

#include "Platform/Keychain/ZarnSecretServiceBackend.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

std::mutex backendMutex;

std::shared_ptr<ZarnSecretBackend>& backendSlot() {
    static std::shared_ptr<ZarnSecretBackend> backend = std::make_shared<ZarnSecretServiceBackend>();
    return backend;
}

std::shared_ptr<ZarnSecretBackend> currentBackend() {
    std::lock_guard lock(backendMutex);
    return backendSlot();
}

} // namespace

namespace ZarnKeychainStore {

void save(std::string_view secret, std::string_view service, std::string_view account) {
    // The backends replace an item of the same pair in place, so a refused store keeps the
    // previous secret instead of losing it to a delete that ran first.
    currentBackend()->store(service, account, secret);
}

std::optional<std::string> load(std::string_view service, std::string_view account) {
    auto secret = currentBackend()->lookup(service, account);
    if (!secret || !ZarnProcessText::isValidUTF8(*secret)) {
        return std::nullopt;
    }
    return secret;
}

bool exists(std::string_view service, std::string_view account) {
    return currentBackend()->presence(service, account) != ZarnSecretPresence::absent;
}

void deleteItem(std::string_view service, std::string_view account) {
    currentBackend()->remove(service, account);
}

void setBackend(std::shared_ptr<ZarnSecretBackend> backend) {
    std::lock_guard lock(backendMutex);
    backendSlot() = backend ? std::move(backend) : std::make_shared<ZarnSecretServiceBackend>();
}

} // namespace ZarnKeychainStore
