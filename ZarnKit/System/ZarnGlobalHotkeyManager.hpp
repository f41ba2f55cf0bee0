#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/HotKeys/ZarnHotKeyBackend.hpp"
#include "ZarnKit/System/ZarnHotkeyDescriptor.hpp"

// System-wide shortcuts: each accepted registration gets a number that this
// manager never gives out again, and its action runs on the main executor
// whenever the combination is pressed, also while another program is in front.
// Used from the main thread. Destroying the manager removes its hot keys.
class ZarnGlobalHotkeyManager {
public:
    using Action = std::function<void()>;

    // "ZARN": the signature of every hot key of the kit.
    static constexpr std::uint32_t signature = 0x5A41524E;

    // On the desktop's backend (none registers where the desktop has no hot keys).
    ZarnGlobalHotkeyManager();
    explicit ZarnGlobalHotkeyManager(std::shared_ptr<ZarnHotKeyBackend> backend);
    ~ZarnGlobalHotkeyManager();

    ZarnGlobalHotkeyManager(const ZarnGlobalHotkeyManager&) = delete;
    ZarnGlobalHotkeyManager& operator=(const ZarnGlobalHotkeyManager&) = delete;

    // None when the combination is refused; its number is used up all the same.
    std::optional<std::uint32_t> registerHotkey(const ZarnHotkeyDescriptor& descriptor, Action action);
    void unregister(std::uint32_t id);
    void unregisterAll();

    bool isAvailable() const;
    std::string backendStatus() const;

private:
    // Shared with the presses posted to the main executor, which may still be
    // queued when the manager goes.
    struct State {
        std::mutex mutex;
        std::map<std::uint32_t, ZarnHotKeyRef> hotKeyRefs;
        std::map<std::uint32_t, Action> handlers;
    };

    std::shared_ptr<ZarnHotKeyBackend> backend_;
    std::shared_ptr<State> state_;
    std::uint32_t nextID_ = 1;
    std::uint64_t handlerToken_ = 0;
};
