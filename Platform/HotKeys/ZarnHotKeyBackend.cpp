/*
 * Keeps a backend's handlers and chooses the process's backend. A press reported through dispatch
 * is offered to the handlers until one returns true. handlersMutex_ guards the list and the token
 * counter, while system has a mutex of its own.
 */
#include "Platform/HotKeys/ZarnHotKeyBackend.hpp"

#include <algorithm>
#include <cstdlib>

#include "Platform/HotKeys/ZarnX11HotKeyBackend.hpp"
#include "Platform/Log/ZarnSystemLog.hpp"

std::uint64_t ZarnHotKeyBackend::installHandler(Handler handler) {
    std::lock_guard lock(handlersMutex_);
    // Tokens only count up, so one already removed does not match a later handler.
    auto token = nextHandlerToken_++;
    handlers_.emplace_back(token, std::move(handler));
    return token;
}

void ZarnHotKeyBackend::removeHandler(std::uint64_t token) {
    std::lock_guard lock(handlersMutex_);
    std::erase_if(handlers_, [token](const auto& entry) { return entry.first == token; });
}

bool ZarnHotKeyBackend::dispatch(const ZarnHotKeyIdentity& identity, ZarnHotKeyRef ref) {
    // Handlers run from a copy, after the lock is released, so they may install or remove handlers
    // without a deadlock. One removed meanwhile can still be called from this copy.
    std::vector<Handler> newestFirst;
    {
        std::lock_guard lock(handlersMutex_);
        for (auto entry = handlers_.rbegin(); entry != handlers_.rend(); ++entry) {
            newestFirst.push_back(entry->second);
        }
    }
    for (const auto& handler : newestFirst) {
        if (handler(identity, ref)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<ZarnHotKeyBackend> ZarnHotKeyBackend::system() {
    static std::mutex mutex;
    static std::shared_ptr<ZarnHotKeyBackend> backend;
    // Held while connecting, so callers arriving together get the same backend.
    std::lock_guard lock(mutex);
    if (!backend) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            backend = std::make_shared<ZarnUnavailableHotKeyBackend>(
                "Global hot keys need an X11 display; none is set (DISPLAY is empty).");
        } else if (auto x11 = ZarnX11HotKeyBackend::connect(display)) {
            backend = std::move(x11);
        } else {
            backend = std::make_shared<ZarnUnavailableHotKeyBackend>(
                std::string("Global hot keys are unavailable: the X11 display ") + display + " did not answer.");
        }
        // Inside the first-use branch, so the reason is logged once rather than at each call.
        if (!backend->isAvailable()) {
            ZarnSystemLog("ZarnPlatform", "hotkeys").log(ZarnSystemLogType::info, backend->statusDescription());
        }
    }
    return backend;
}
