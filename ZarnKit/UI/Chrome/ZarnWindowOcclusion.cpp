/*
 * Follows which watched windows are fully covered, by their native ids. watch asks the X server
 * for a window's visibility events; the native filter picks these out of the application's event
 * stream and passes them to setCovered, which updates the set behind isCovered and emits
 * coveredChanged. Without an X11 connection the filter meets no such events, so windows stay
 * uncovered.
 */
#include "ZarnKit/UI/Chrome/ZarnWindowOcclusion.hpp"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

class ZarnWindowOcclusion::NativeFilter : public QAbstractNativeEventFilter {
public:
    explicit NativeFilter(ZarnWindowOcclusion& owner) : owner_(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event made with SendEvent and is masked off: 0x8F and 0x0F both
        // read as 15, VisibilityNotify.
        if ((event->response_type & 0x7F) == XCB_VISIBILITY_NOTIFY) {
            const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
            owner_.setCovered(visibility->window, visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        } else if ((event->response_type & 0x7F) == XCB_UNMAP_NOTIFY) {
            // Mapped again, a window is told its visibility afresh.
            owner_.setCovered(static_cast<const xcb_unmap_notify_event_t*>(message)->window, false);
        }
        return false;  // Qt sees every event as before
    }

private:
    ZarnWindowOcclusion& owner_;
};

ZarnWindowOcclusion& ZarnWindowOcclusion::instance() {
    static ZarnWindowOcclusion* occlusion = new ZarnWindowOcclusion;  // lives as long as the application
    return *occlusion;
}

ZarnWindowOcclusion::ZarnWindowOcclusion() : filter_(std::make_unique<NativeFilter>(*this)) {
    if (qGuiApp) qGuiApp->installNativeEventFilter(filter_.get());
}

ZarnWindowOcclusion::~ZarnWindowOcclusion() {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(filter_.get());
}

void ZarnWindowOcclusion::watch(QWindow& window) {
    // winId would create a missing native window, so a window without a handle is left alone.
    if (!window.handle()) return;
    const auto native = xcb_window_t(window.winId());
    if (xcb_connection_t* connection = x11Connection()) {
        // Event masks belong to the client: Qt's own is kept and the visibility changes added.
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, native), nullptr);
        // No reply means the request failed; returning before the id is recorded leaves the window
        // unwatched.
        if (!attributes) return;
        const std::uint32_t mask = attributes->your_event_mask;
        std::free(attributes);
        if (!(mask & XCB_EVENT_MASK_VISIBILITY_CHANGE)) {
            const std::uint32_t wanted = mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
            xcb_change_window_attributes(connection, native, XCB_CW_EVENT_MASK, &wanted);
            // xcb buffers requests, and without the flush this one could wait there.
            xcb_flush(connection);
        }
    }
    // A window made anew has a new id and gets its own entry, while an id already known is not
    // connected twice.
    if (watched_.insert(native).second) {
        connect(&window, &QObject::destroyed, this, [this, native] {
            watched_.erase(native);
            covered_.erase(native);
        });
    }
}

bool ZarnWindowOcclusion::isCovered(const QWindow& window) const {
    return window.handle() && covered_.count(static_cast<unsigned int>(window.winId())) > 0;
}

void ZarnWindowOcclusion::setCovered(unsigned int nativeWindow, bool covered) {
    // The filter sees events of the application's other windows as well; those of unwatched ones
    // stop here.
    if (!watched_.count(nativeWindow)) return;
    const bool was = covered_.count(nativeWindow) > 0;
    if (was == covered) return;
    if (covered)
        covered_.insert(nativeWindow);
    else
        covered_.erase(nativeWindow);
    // The set is already updated, so a slot that calls isCovered gets the new answer.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && static_cast<unsigned int>(window->winId()) == nativeWindow) coveredChanged(window);
    }
}
