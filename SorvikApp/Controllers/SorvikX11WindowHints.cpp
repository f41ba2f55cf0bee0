/*
 * Reaches the X server and window manager through xcb, over the connection Qt already holds. The
 * entry points first fetch that connection and give up when there is none or the widget has no
 * native window. A shown window is changed by client messages to the root window, a hidden one by
 * writing its property. Those requests stay queued until xcb_flush, while atom and focus lookups
 * wait for the server's reply.
 */
#include "SorvikApp/Controllers/SorvikX11WindowHints.hpp"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Null before the application object exists and on platforms other than X11, such as Wayland.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 makes the server create the atom if the name is new. The reply is allocated by xcb and
    // has to be freed here.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

void sendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         std::initializer_list<std::uint32_t> data) {
    // `data` may hold at most five values, the room of a format-32 message; the ones not given
    // stay zero.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::size_t index = 0;
    for (const std::uint32_t value : data) event.data.data32[index++] = value;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

namespace SorvikX11WindowHints {

void setSkipTaskbar(QWidget& widget, bool skip) {
    xcb_connection_t* connection = x11Connection();
    // winId() would create a native window, so a widget without one is turned away before it is
    // called.
    if (!connection || !widget.windowHandle()) return;
    const xcb_window_t window = xcb_window_t(widget.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (widget.isVisible()) {
        // add (1) or remove (0), both states, as a normal application (1)
        sendToWindowManager(connection, window, state, {skip ? 1u : 0u, skipTaskbar, skipPager, 1u});
    } else if (skip) {
        // A window manager acts on state messages for mapped windows only, so the property is
        // written directly.
        const xcb_atom_t atoms[] = {skipTaskbar, skipPager};
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 2, atoms);
    } else {
        xcb_delete_property(connection, window, state);
    }
    xcb_flush(connection);
}

void activate(QWidget& widget) {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !widget.windowHandle() || !widget.isVisible()) return;
    // source 2 (a pager: the person's request), the current time, no window of ours active
    sendToWindowManager(connection, xcb_window_t(widget.winId()), atom(connection, "_NET_ACTIVE_WINDOW"),
                        {2u, XCB_CURRENT_TIME, XCB_NONE});
    xcb_flush(connection);
}

bool hasInputFocus(QWidget& widget) {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !widget.windowHandle()) return false;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply) return false;
    const bool focused = reply->focus == xcb_window_t(widget.winId());
    std::free(reply);
    return focused;
}

} // namespace SorvikX11WindowHints
