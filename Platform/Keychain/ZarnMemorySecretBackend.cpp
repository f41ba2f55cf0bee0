/*
 * Keeps secrets in a map under the pair of service and account, each access made under one mutex
 * so that threads may share an instance. The lock flag stops stores, lookups and removals, while
 * presence and the item count still answer. A failure status set beforehand is used up by the next
 * store.
 */
#include "Platform/Keychain/ZarnMemorySecretBackend.hpp"

#include "Platform/Keychain/ZarnKeychainError.hpp"

void ZarnMemorySecretBackend::store(std::string_view service, std::string_view account, std::string_view secret) {
    std::lock_guard lock(mutex_);
    if (nextStoreFailure_ != 0) {
        // Resets the status as it is taken, so just one store fails. This comes before the lock
        // test, so a store on a locked keyring uses it up too.
        int status = std::exchange(nextStoreFailure_, 0);
        throw ZarnKeychainError(status, "refused");
    }
    if (locked_) {
        throw ZarnKeychainError(1, "the keyring is locked");
    }
    items_[{std::string(service), std::string(account)}] = std::string(secret);
}

std::optional<std::string> ZarnMemorySecretBackend::lookup(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    auto item = items_.find({std::string(service), std::string(account)});
    if (locked_ || item == items_.end()) {
        return std::nullopt;
    }
    return item->second;
}

ZarnSecretPresence ZarnMemorySecretBackend::presence(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    if (!items_.contains({std::string(service), std::string(account)})) {
        return ZarnSecretPresence::absent;
    }
    return locked_ ? ZarnSecretPresence::presentButLocked : ZarnSecretPresence::present;
}

void ZarnMemorySecretBackend::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    // While locked, nothing is removed and the caller is not told.
    if (!locked_) {
        items_.erase({std::string(service), std::string(account)});
    }
}

void ZarnMemorySecretBackend::setLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

void ZarnMemorySecretBackend::failNextStore(int status) {
    std::lock_guard lock(mutex_);
    nextStoreFailure_ = status;
}

std::size_t ZarnMemorySecretBackend::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}
