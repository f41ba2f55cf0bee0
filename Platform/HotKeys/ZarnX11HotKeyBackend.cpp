/*
 * Grabs key combinations on an X11 root window and reports each real press to the base class
 * through dispatch. connect() opens the display and hands it to the constructor, which starts a
 * thread running runEvents(). Registering and unregistering happen on the caller's thread, while
 * the event thread looks presses up in the same map, so mutex_ guards the registrations and the
 * key symbol table. Destruction releases the grabs, wakes the thread and joins it before the
 * connection is closed.
 */
#include "Platform/HotKeys/ZarnX11HotKeyBackend.hpp"

#include <array>
#include <cstdlib>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "Platform/HotKeys/ZarnHotKeyCodes.hpp"

namespace {

// Num Lock is Mod2 on every common keyboard map.
constexpr std::uint16_t numLockMask = XCB_MOD_MASK_2;
// A key grab matches the exact modifier state, so one hot key needs four grabs. Control (4) is
// grabbed as 4, 6, 20 and 22.
constexpr std::array<std::uint16_t, 4> lockVariants = {0, XCB_MOD_MASK_LOCK, numLockMask,
                                                       XCB_MOD_MASK_LOCK | numLockMask};
// The modifiers that tell hot keys apart; the lock bits are left out. A press with state 22
// (Control, Caps Lock, Num Lock) is reduced to 4 and matches a registration for Control.
constexpr std::uint16_t combinationMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

// Owns the X resources, so each early return in connect() releases what was opened so far.
struct ZarnX11HotKeyBackend::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    int wakeDescriptor = -1;

    ~Connection() {
        // The symbol table was allocated for this connection, so it goes before the disconnect.
        if (symbols) xcb_key_symbols_free(symbols);
        if (xcb) xcb_disconnect(xcb);
        if (wakeDescriptor >= 0) ::close(wakeDescriptor);
    }
};

std::shared_ptr<ZarnX11HotKeyBackend> ZarnX11HotKeyBackend::connect(const std::string& display) {
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->xcb = xcb_connect(display.c_str(), &screenNumber);
    // xcb reports a failed connect through an error state on the object it returns, and that
    // object still needs the disconnect in ~Connection.
    if (connection->xcb == nullptr || xcb_connection_has_error(connection->xcb)) {
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
    // xcb lists the screens as an iterator, so the one the display string chose is reached by
    // stepping: screen 1 takes one step. If the list runs out, rem is 0 and connect() gives up.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return nullptr;
    }
    connection->root = screens.data->root;
    connection->symbols = xcb_key_symbols_alloc(connection->xcb);
    connection->wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->symbols == nullptr || connection->wakeDescriptor < 0) {
        return nullptr;
    }
    return std::shared_ptr<ZarnX11HotKeyBackend>(new ZarnX11HotKeyBackend(std::move(connection), display));
}

ZarnX11HotKeyBackend::ZarnX11HotKeyBackend(std::unique_ptr<Connection> connection, std::string display)
    : connection_(std::move(connection)), display_(std::move(display)) {
    // Started in the body, when the other members the thread uses are already constructed.
    eventThread_ = std::thread([this] { runEvents(); });
}

ZarnX11HotKeyBackend::~ZarnX11HotKeyBackend() {
    {
        // The event thread is still running here. The lock ends with this block, before the join,
        // because that thread may need mutex_ to finish its current event.
        std::lock_guard lock(mutex_);
        for (const auto& [ref, registration] : registrations_) {
            ungrab(registration);
        }
        registrations_.clear();
        xcb_flush(connection_->xcb);
    }
    // Set before the wake-up is written, so the thread finds it true when poll returns.
    stopping_ = true;
    ::eventfd_write(connection_->wakeDescriptor, 1);
    eventThread_.join();
}

bool ZarnX11HotKeyBackend::isAvailable() const {
    return !xcb_connection_has_error(connection_->xcb);
}

std::string ZarnX11HotKeyBackend::statusDescription() const {
    if (!isAvailable()) {
        return "Global hot keys stopped: the X11 display " + display_ + " went away.";
    }
    std::string status = "Global hot keys use key grabs on the X11 display " + display_ + ".";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && *wayland != '\0') {
        // Under a Wayland compositor the grabs see only what reaches X11 programs.
        status += " The desktop runs Wayland: hot keys fire only while an X11 window has the focus.";
    }
    return status;
}

// Releases all four lock variants. The requests are only queued, so callers flush afterwards;
// variants this client does not hold are left alone by the server.
void ZarnX11HotKeyBackend::ungrab(const Registration& registration) {
    for (auto variant : lockVariants) {
        xcb_ungrab_key(connection_->xcb, registration.keycode, connection_->root,
                       static_cast<std::uint16_t>(registration.modifiers | variant));
    }
}

// Translates the key code to a keysym and then to a keycode of the current keyboard map, and grabs
// it in all lock variants. The answer is empty when the key has no translation, the display is
// gone, the combination is already registered here, or the server refuses a grab.
std::optional<ZarnHotKeyRef> ZarnX11HotKeyBackend::registerHotKey(std::uint32_t keyCode,
                                                                  std::uint32_t carbonModifiers,
                                                                  ZarnHotKeyIdentity identity) {
    auto keysym = ZarnHotKeyCodes::keysym(keyCode);
    if (!keysym) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (xcb_connection_has_error(connection_->xcb)) {
        return std::nullopt;  // the display went away
    }
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(connection_->symbols, *keysym);
    // The list ends with XCB_NO_SYMBOL, so that value in first place means no key produces the
    // symbol. The caller frees the list, on both paths.
    if (keycodes == nullptr || keycodes[0] == XCB_NO_SYMBOL) {
        std::free(keycodes);
        return std::nullopt;
    }
    Registration registration{identity, keycodes[0], ZarnHotKeyCodes::x11Modifiers(carbonModifiers, *keysym)};
    std::free(keycodes);

    // The server does not refuse a second grab by the same client, so duplicates have to be found
    // here. Otherwise unregistering one would release the grab of the other.
    for (const auto& [ref, existing] : registrations_) {
        if (existing.keycode == registration.keycode && existing.modifiers == registration.modifiers) {
            return std::nullopt;
        }
    }
    bool refused = false;
    for (auto variant : lockVariants) {
        auto cookie = xcb_grab_key_checked(connection_->xcb, 1, connection_->root,
                                           static_cast<std::uint16_t>(registration.modifiers | variant),
                                           registration.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // The check waits for the server's answer, so a refusal is known before the hot key counts
        // as registered.
        if (xcb_generic_error_t* error = xcb_request_check(connection_->xcb, cookie)) {
            // Another program holds the combination.
            std::free(error);
            refused = true;
        }
    }
    // All or nothing: one refused variant gives up those that were granted, or the key would work
    // only in some lock states.
    if (refused) {
        ungrab(registration);
        xcb_flush(connection_->xcb);
        return std::nullopt;
    }
    // References count upwards and are not reused after unregisterHotKey().
    auto ref = nextRef_++;
    registrations_.emplace(ref, registration);
    return ref;
}

void ZarnX11HotKeyBackend::unregisterHotKey(ZarnHotKeyRef ref) {
    std::lock_guard lock(mutex_);
    auto registration = registrations_.find(ref);
    if (registration == registrations_.end()) {
        return;
    }
    ungrab(registration->second);
    xcb_flush(connection_->xcb);
    registrations_.erase(registration);
}

void ZarnX11HotKeyBackend::runEvents() {
    std::array<pollfd, 2> watched = {pollfd{xcb_get_file_descriptor(connection_->xcb), POLLIN, 0},
                                     pollfd{connection_->wakeDescriptor, POLLIN, 0}};
    // The server repeats a held key as a release and a press with the same
    // time stamp; a hot key fires once per real press.
    std::optional<std::pair<xcb_keycode_t, xcb_timestamp_t>> lastRelease;
    while (!stopping_ && !xcb_connection_has_error(connection_->xcb)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->xcb)) {
            auto type = event->response_type & ~0x80;
            if (type == XCB_KEY_RELEASE) {
                auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
                lastRelease = std::make_pair(release->detail, release->time);
            } else if (type == XCB_KEY_PRESS) {
                auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
                // A release and a press of keycode 38, both stamped 5000, are a repeat; a press
                // stamped 5080 is a new one. The reset below lets a release be compared with the
                // next press only.
                bool isRepeat = lastRelease && lastRelease->first == press->detail && lastRelease->second == press->time;
                lastRelease.reset();
                std::uint16_t modifiers = press->state & combinationMask;
                std::optional<std::pair<ZarnHotKeyRef, ZarnHotKeyIdentity>> pressed;
                if (!isRepeat) {
                    std::lock_guard lock(mutex_);
                    for (const auto& [ref, registration] : registrations_) {
                        if (registration.keycode == press->detail && registration.modifiers == modifiers) {
                            pressed = std::make_pair(ref, registration.identity);
                        }
                    }
                }
                // Called after the lock is released, since mutex_ is not recursive and a handler
                // may register or unregister hot keys.
                if (pressed) {
                    dispatch(pressed->second, pressed->first);
                }
            } else if (type == XCB_MAPPING_NOTIFY) {
                // registerHotKey() reads the symbol table under the same mutex.
                std::lock_guard lock(mutex_);
                xcb_refresh_keyboard_mapping(connection_->symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            }
            std::free(event);
        }
        ::poll(watched.data(), watched.size(), -1);
        // Resets the wake-up counter. The descriptor is non-blocking, so the read returns at once
        // when the X connection was what ended the poll.
        eventfd_t ignored;
        ::eventfd_read(connection_->wakeDescriptor, &ignored);
    }
}
