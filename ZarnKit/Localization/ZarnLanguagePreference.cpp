#include "ZarnKit/Localization/ZarnLanguagePreference.hpp"

#include <mutex>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Notifications/ZarnNotificationCenter.hpp"
#include "ZarnKit/Localization/ZarnLocalizationStore.hpp"

namespace {

// The persistence guard: the lock covers only the read or update of the depth, never the
// body that runs while writes are suppressed, so that body may change the language itself.
struct PersistenceGuard {
    std::mutex lock;
    long suppressDepth = 0;
};

PersistenceGuard& persistenceGuard() {
    static PersistenceGuard guard;
    return guard;
}

} // namespace

namespace ZarnLanguagePreference {

std::optional<std::string> read() { return ZarnUserDefaults::shared().string(ZarnLanguage::defaultsKey); }

// A failed write leaves the previous preference in force; nothing else depends on it.
void write(std::string_view code) { (void)ZarnUserDefaults::shared().set(ZarnLanguage::defaultsKey, code); }

bool writesSuppressed() {
    auto& guard = persistenceGuard();
    std::lock_guard held(guard.lock);
    return guard.suppressDepth > 0;
}

SuppressedWrites::SuppressedWrites() {
    auto& guard = persistenceGuard();
    std::lock_guard held(guard.lock);
    ++guard.suppressDepth;
}

SuppressedWrites::~SuppressedWrites() {
    auto& guard = persistenceGuard();
    std::lock_guard held(guard.lock);
    if (guard.suppressDepth > 0) --guard.suppressDepth;
}

void announce(ZarnLanguage language) {
    ZarnLocalizationStore::shared().preloadIfNeeded(language);
    ZarnNotification notification;
    notification.name = std::string(ZarnLanguage::didChangeNotification);
    notification.object = language;
    notification.userInfo = {{"language", std::string(language.code())}};
    ZarnNotificationCenter::shared().post(notification);
}

} // namespace ZarnLanguagePreference
