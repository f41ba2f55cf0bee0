#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace sorvik::e2e {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    int centerX() const { return x + width / 2; }
    int centerY() const { return y + height / 2; }
};

// What the window manager says of a top-level window.
struct WindowState {
    bool mapped = false;    // WM_STATE Normal
    bool minimised = false; // WM_STATE Iconic or _NET_WM_STATE_HIDDEN
    bool active = false;    // the root's _NET_ACTIVE_WINDOW
    bool topmost = false;   // above every other window but panels (_NET_CLIENT_LIST_STACKING)
};

// A connection of the test's own to the session's display, to find windows and read what the
// program and the window manager wrote on them.
class X11Display {
public:
    using Window = std::uint32_t;

    explicit X11Display(const std::string& display);
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The windows the window manager manages, oldest first.
    std::vector<Window> managedWindows();
    // _NET_WM_NAME (UTF-8), else WM_NAME.
    std::string title(Window window);
    std::optional<std::string> textProperty(Window window, const char* name);
    // The managed window with exactly this title, once it is there.
    std::optional<Window> waitForWindow(const std::string& title, std::chrono::milliseconds timeout);
    // Whether no managed window has the title any more.
    bool waitForWindowGone(const std::string& title, std::chrono::milliseconds timeout);
    WindowState state(Window window);
    ScreenRect geometry(Window window);

private:
    std::uint32_t atom(const char* name);
    std::vector<std::uint32_t> windowList(Window window, const char* property);
    Window root_ = 0;
    xcb_connection_t* connection_ = nullptr;
};

} // namespace sorvik::e2e
