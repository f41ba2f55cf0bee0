#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Keychain/ZarnKeychainError.hpp"
#include "Platform/Keychain/ZarnSecretBackend.hpp"

// Small secrets (tokens, keys) of an application in the user's keyring, one per
// service and account pair. Stateless apart from the backend, which is the
// Secret Service unless a host or a test puts another in place.
namespace ZarnKeychainStore {

// Replaces any secret of the pair; throws ZarnKeychainError with the store's status.
void save(std::string_view secret, std::string_view service, std::string_view account);
// None for a missing item, a failure or bytes that are not UTF-8.
std::optional<std::string> load(std::string_view service, std::string_view account);
// Never prompts: an item that could only be read after the user unlocks the
// keyring still counts as existing.
bool exists(std::string_view service, std::string_view account);
// Failures, a missing item among them, are ignored.
void deleteItem(std::string_view service, std::string_view account);

// Null puts the Secret Service backend back.
void setBackend(std::shared_ptr<ZarnSecretBackend> backend);

} // namespace ZarnKeychainStore
