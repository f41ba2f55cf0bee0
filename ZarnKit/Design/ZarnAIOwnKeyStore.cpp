#include "ZarnKit/Design/ZarnAIOwnKeyStore.hpp"

#include <nlohmann/json.hpp>

#include "ZarnKit/Cloud/ZarnKeychainStore.hpp"
#include "ZarnKit/Design/ZarnAIUnifiedSettingsCardModel.hpp"

ZarnAIOwnKeyStore::ZarnAIOwnKeyStore(std::string service, std::string account)
    : service_(std::move(service)), account_(std::move(account)) {}

bool ZarnAIOwnKeyStore::save(const std::string& key, const std::string& origin) {
    // The keychain drops the old item before it stores the new one: a refused store would
    // leave no key at all, so the previous one is put back.
    const auto previous = ZarnKeychainStore::load(service_, account_);
    try {
        ZarnKeychainStore::save(nlohmann::json{{"origin", origin}, {"key", key}}.dump(), service_, account_);
        return true;
    } catch (const std::exception&) {
        if (previous) {
            try {
                ZarnKeychainStore::save(*previous, service_, account_);
            } catch (const std::exception&) {
            }
        }
        return false;
    }
}

bool ZarnAIOwnKeyStore::remove() {
    ZarnKeychainStore::deleteItem(service_, account_);
    return !ZarnKeychainStore::exists(service_, account_);
}

std::optional<ZarnAIOwnKeyStore::Item> ZarnAIOwnKeyStore::load() const {
    const auto stored = ZarnKeychainStore::load(service_, account_);
    if (!stored) return std::nullopt;
    const auto object = nlohmann::json::parse(*stored, nullptr, false);
    // An item without its origin (or not ours) is never handed out.
    if (!object.is_object() || !object.contains("origin") || !object.contains("key") || !object["origin"].is_string() ||
        !object["key"].is_string())
        return std::nullopt;
    return Item{object["origin"].get<std::string>(), object["key"].get<std::string>()};
}

std::optional<std::string> ZarnAIOwnKeyStore::savedOrigin() const {
    const auto item = load();
    return item ? std::optional(item->origin) : std::nullopt;
}

std::optional<std::string> ZarnAIOwnKeyStore::keyFor(const ZarnAIConfig& config) const {
    const auto item = load();
    if (!item || !ZarnAIUnifiedSettingsCardModel::savedKeyApplies(item->origin, config)) return std::nullopt;
    return item->key;
}
