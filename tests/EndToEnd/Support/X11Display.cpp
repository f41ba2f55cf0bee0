/*
 * Holds an XCB connection to one X display and answers questions about its windows by reading
 * properties from the server. Finding a window by title, or waiting for it to go, polls the window
 * manager's client list, and state() combines properties of the window with others on the root.
 * Requests wait for their reply at once, so each answer is a fresh look and nothing is cached
 * between calls. A failed or missing reply turns into an empty list, an empty optional or a
 * default value.
 */
#include "EndToEnd/Support/X11Display.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "EndToEnd/Support/DesktopSession.hpp"

namespace sorvik::e2e {

namespace {

// XCB allocates replies with malloc and leaves freeing to the caller. A null reply stays null, and
// unique_ptr then skips the deleter.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply) {
    return {reply, &std::free};
}

} // namespace

X11Display::X11Display(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect reports failure through the connection's error state rather than a null pointer,
    // so the second test is the one that matters.
    if (!connection_ || xcb_connection_has_error(connection_)) throw std::runtime_error("cannot open " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11Display::~X11Display() { xcb_disconnect(connection_); }

std::uint32_t X11Display::atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE comes
    // back only when the request fails.
    auto reply = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> X11Display::windowList(Window window, const char* property) {
    // The length limit counts 32-bit units: up to 4096 values here, or 16384 bytes for
    // textProperty().
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    // An absent property is answered with format 0, so it ends here as an empty list too.
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length comes in bytes: 12 bytes make 3 values.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<X11Display::Window> X11Display::managedWindows() { return windowList(root_, "_NET_CLIENT_LIST"); }

std::optional<std::string> X11Display::textProperty(Window window, const char* name) {
    auto reply = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
    // Type None means the property is absent. One that is present but empty gives an empty string,
    // so title() does not fall back to WM_NAME for it.
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, std::size_t(xcb_get_property_value_length(reply.get())));
}

std::string X11Display::title(Window window) {
    if (auto name = textProperty(window, "_NET_WM_NAME")) return *name;
    return textProperty(window, "WM_NAME").value_or("");
}

std::optional<X11Display::Window> X11Display::waitForWindow(const std::string& wanted,
                                                            std::chrono::milliseconds timeout) {
    std::optional<Window> found;
    waitUntil(
        [&] {
            // The loop runs on after a match, so of several windows with the same title the last
            // one listed is returned.
            for (const Window window : managedWindows())
                if (title(window) == wanted) found = window;
            return found.has_value();
        },
        timeout);
    return found;
}

bool X11Display::waitForWindowGone(const std::string& wanted, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            const auto windows = managedWindows();
            return std::none_of(windows.begin(), windows.end(), [&](Window window) { return title(window) == wanted; });
        },
        timeout);
}

WindowState X11Display::state(Window window) {
    WindowState state;
    const auto wmState = windowList(window, "WM_STATE");
    state.mapped = !wmState.empty() && wmState[0] == 1;
    const auto netState = windowList(window, "_NET_WM_STATE");
    state.minimised = (!wmState.empty() && wmState[0] == 3) ||
                      std::find(netState.begin(), netState.end(), atom("_NET_WM_STATE_HIDDEN")) != netState.end();
    const auto active = windowList(root_, "_NET_ACTIVE_WINDOW");
    state.active = !active.empty() && active[0] == window;
    // Panels and trays stay above everything: the window is raised when no other window is.
    const auto stacking = windowList(root_, "_NET_CLIENT_LIST_STACKING");
    const std::uint32_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    // The stacking list runs from bottom to top, so it is walked backwards. With studio, dialog,
    // dock in the list, the dock is skipped, the dialog decides, and the studio is not topmost.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const auto types = windowList(*it, "_NET_WM_WINDOW_TYPE");
        if (std::find(types.begin(), types.end(), dock) != types.end()) continue;
        state.topmost = *it == window;
        break;
    }
    return state;
}

ScreenRect X11Display::geometry(Window window) {
    auto size = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // The geometry reply places a window relative to its parent, which may be the window manager's
    // frame. Translating its corner 0,0 to the root gives the screen position that clicks need.
    auto origin = owned(
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!size || !origin) return {};
    return {origin->dst_x, origin->dst_y, size->width, size->height};
}

} // namespace sorvik::e2e
