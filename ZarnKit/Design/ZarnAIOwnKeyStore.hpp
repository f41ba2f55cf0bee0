#pragma once

#include <optional>
#include <string>

#include "ZarnKit/Cloud/ZarnAIConfig.hpp"

// The own API key the AI settings card hands to its host, kept in the keychain together with the
// origin it was saved for, and handed out only for a configuration that posts to that origin:
// choosing a provider elsewhere never carries the key along.
class ZarnAIOwnKeyStore {
public:
    explicit ZarnAIOwnKeyStore(std::string service, std::string account = "own-api-key");

    // False when the keychain refused it (the previous item stays).
    bool save(const std::string& key, const std::string& origin);
    // True once no key is stored any more.
    bool remove();
    // The origin of the stored key; none without one.
    std::optional<std::string> savedOrigin() const;
    std::optional<std::string> keyFor(const ZarnAIConfig& config) const;

private:
    struct Item {
        std::string origin;
        std::string key;
    };
    std::optional<Item> load() const;

    std::string service_;
    std::string account_;
};
