/*
 * Hands out numbered hot keys and routes each press back to its action. The constructor installs
 * one backend handler, which checks a press against the registered references and posts it to the
 * main executor, where the action is looked up by number. Both maps sit in a shared State behind
 * one mutex, and a number enters or leaves them under the same lock.
 */
#include "ZarnKit/System/ZarnGlobalHotkeyManager.hpp"

#include <limits>

#include "Platform/Executor/ZarnMainExecutor.hpp"

ZarnGlobalHotkeyManager::ZarnGlobalHotkeyManager() : ZarnGlobalHotkeyManager(ZarnHotKeyBackend::system()) {}

ZarnGlobalHotkeyManager::ZarnGlobalHotkeyManager(std::shared_ptr<ZarnHotKeyBackend> backend)
    : backend_(std::move(backend)), state_(std::make_shared<State>()) {
    // Held weakly, so the installed handler does not keep the state alive by itself.
    std::weak_ptr<State> weakState = state_;
    handlerToken_ = backend_->installHandler([weakState](const ZarnHotKeyIdentity& identity, ZarnHotKeyRef ref) {
        if (identity.signature != signature) {
            return false;  // someone else's hot key
        }
        auto state = weakState.lock();
        if (!state) {
            return false;
        }
        {
            std::lock_guard lock(state->mutex);
            auto registered = state->hotKeyRefs.find(identity.id);
            if (registered == state->hotKeyRefs.end() || registered->second != ref) {
                return false;  // another manager's number
            }
        }
        // The task owns the state, and looks the action up only when it runs: a hot key
        // unregistered while its press is queued does nothing.
        ZarnMainExecutor::shared()->post([state, id = identity.id] {
            Action action;
            {
                std::lock_guard lock(state->mutex);
                if (auto handler = state->handlers.find(id); handler != state->handlers.end()) {
                    // Copied out so the action runs without the lock; an action that registers or
                    // unregisters a hot key would otherwise lock the same mutex twice.
                    action = handler->second;
                }
            }
            if (action) {
                action();
            }
        });
        return true;
    });
}

ZarnGlobalHotkeyManager::~ZarnGlobalHotkeyManager() {
    backend_->removeHandler(handlerToken_);
    unregisterAll();
}

std::optional<std::uint32_t> ZarnGlobalHotkeyManager::registerHotkey(const ZarnHotkeyDescriptor& descriptor,
                                                                     Action action) {
    // Numbers are never reused: once they run out nothing more registers.
    if (nextID_ == std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    // If the first call gets 1 and the second is refused, the third gets 3.
    std::uint32_t id = nextID_++;
    auto ref = backend_->registerHotKey(descriptor.keyCode, descriptor.carbonModifiers, {signature, id});
    if (!ref) {
        return std::nullopt;
    }
    std::lock_guard lock(state_->mutex);
    state_->hotKeyRefs[id] = *ref;
    state_->handlers[id] = std::move(action);
    return id;
}

void ZarnGlobalHotkeyManager::unregister(std::uint32_t id) {
    // The reference is taken out under the lock and given to the backend after it is released. An
    // unknown number leaves it empty, so a repeated call does nothing.
    std::optional<ZarnHotKeyRef> ref;
    {
        std::lock_guard lock(state_->mutex);
        if (auto registered = state_->hotKeyRefs.find(id); registered != state_->hotKeyRefs.end()) {
            ref = registered->second;
            state_->hotKeyRefs.erase(registered);
        }
        state_->handlers.erase(id);
    }
    if (ref) {
        backend_->unregisterHotKey(*ref);
    }
}

void ZarnGlobalHotkeyManager::unregisterAll() {
    std::map<std::uint32_t, ZarnHotKeyRef> refs;
    {
        std::lock_guard lock(state_->mutex);
        refs.swap(state_->hotKeyRefs);
        state_->handlers.clear();
    }
    for (const auto& [id, ref] : refs) {
        backend_->unregisterHotKey(ref);
    }
}

bool ZarnGlobalHotkeyManager::isAvailable() const {
    return backend_->isAvailable();
}

std::string ZarnGlobalHotkeyManager::backendStatus() const {
    return backend_->statusDescription();
}
