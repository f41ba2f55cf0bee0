#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Platform/HotKeys/ZarnHotKeyBackend.hpp"

// Hot keys as passive key grabs on the X11 root window (xcb). Presses are read
// on the backend's own event thread. A grab is made for each combination of
// Caps Lock and Num Lock as well, so those never stop a hot key from firing.
class ZarnX11HotKeyBackend : public ZarnHotKeyBackend {
public:
    // None when the display cannot be opened.
    static std::shared_ptr<ZarnX11HotKeyBackend> connect(const std::string& display);
    ~ZarnX11HotKeyBackend() override;

    std::optional<ZarnHotKeyRef> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers,
                                                ZarnHotKeyIdentity identity) override;
    void unregisterHotKey(ZarnHotKeyRef ref) override;
    // False once the display has gone away.
    bool isAvailable() const override;
    std::string statusDescription() const override;

private:
    struct Connection;
    struct Registration {
        ZarnHotKeyIdentity identity;
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };

    ZarnX11HotKeyBackend(std::unique_ptr<Connection> connection, std::string display);
    void runEvents();
    void ungrab(const Registration& registration);

    std::unique_ptr<Connection> connection_;
    std::string display_;
    std::mutex mutex_;
    std::map<ZarnHotKeyRef, Registration> registrations_;
    ZarnHotKeyRef nextRef_ = 1;
    std::atomic<bool> stopping_{false};
    std::thread eventThread_;
};
