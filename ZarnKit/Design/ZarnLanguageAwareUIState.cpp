/*
 * Turns language change notifications into revision bumps on the main executor. The callbacks hold
 * only a weak pointer to the shared core, never the state itself.
 */
#include "ZarnKit/Design/ZarnLanguageAwareUIState.hpp"

#include <string>

#include "ZarnKit/Localization/ZarnLanguage.hpp"

ZarnLanguageAwareUIState::ZarnLanguageAwareUIState(std::shared_ptr<ZarnMainExecutor> executor)
    : core_(std::make_shared<Core>()) {
    core_->owner = this;
    std::weak_ptr<Core> weak = core_;
    observer_ = ZarnNotificationCenter::shared().addObserver(
        std::string(ZarnLanguage::didChangeNotification), [weak, executor](const ZarnNotification&) {
            // The notification comes on the thread that changed the language.
            executor->post([weak] {
                const auto core = weak.lock();
                if (!core || !core->owner) return;
                // Raised before the signal, so a listener reading languageRevision() sees the
                // emitted number.
                ++core->revision;
                core->owner->languageRevisionChanged.emit(core->revision);
            });
        });
}

ZarnLanguageAwareUIState::~ZarnLanguageAwareUIState() {
    // Cleared first, so an update already queued stops at the owner check.
    core_->owner = nullptr;
    if (observer_) ZarnNotificationCenter::shared().removeObserver(observer_);
}
