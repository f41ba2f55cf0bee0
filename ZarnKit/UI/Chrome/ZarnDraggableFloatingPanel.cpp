/*
 * Lets the user drag a floating window by its contents. An application-wide event filter hands
 * left-button presses, moves and releases to the drag tracker, whose answers decide whether an
 * event goes on to its widget or moves the panel. The closed-hand cursor and the callbacks follow
 * that state. Escape, losing activation and hiding all end in resetDragState, which clears tracker
 * and cursor together.
 */
#include "ZarnKit/UI/Chrome/ZarnDraggableFloatingPanel.hpp"

#include <QAbstractSlider>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "ZarnKit/UI/Chrome/ZarnCustomDragTrackingView.hpp"

ZarnDraggableFloatingPanel::ZarnDraggableFloatingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screenMouseLocationProvider([] { return QCursor::pos(); }) {
    // Mouse events go to the widget under the pointer, not to the window: watch them all.
    qApp->installEventFilter(this);
}

// The override cursor belongs to the whole application, so one still pushed would outlive the
// panel.
ZarnDraggableFloatingPanel::~ZarnDraggableFloatingPanel() {
    qApp->removeEventFilter(this);
    setClosedHandCursor(false);
}

// Walks from the widget up to and including its window, so a child nested inside a slider or text
// field counts as part of it.
bool ZarnDraggableFloatingPanel::isInteractiveControlThatTracksDrag(QWidget* widget) {
    for (QWidget* current = widget; current; current = current->parentWidget()) {
        if (qobject_cast<QLineEdit*>(current) || qobject_cast<QTextEdit*>(current) ||
            qobject_cast<QPlainTextEdit*>(current) || qobject_cast<QAbstractSlider*>(current) ||
            dynamic_cast<ZarnCustomDragTrackingView*>(current)) {
            return true;
        }
        if (current->isWindow()) break;
    }
    return false;
}

// Qt keeps override cursors on a stack. The flag ensures one push is matched by one restore,
// however often this is called with the same value.
void ZarnDraggableFloatingPanel::setClosedHandCursor(bool pushed) {
    if (pushed == pushedClosedHandCursor_) return;
    pushedClosedHandCursor_ = pushed;
    if (pushed) QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    else QApplication::restoreOverrideCursor();
}

void ZarnDraggableFloatingPanel::resetDragState(bool notifyCancelled) {
    // Resetting before the callback means onDragCancelled already finds the tracker and cursor
    // cleared.
    const bool abandoned = tracker_.reset();
    setClosedHandCursor(false);
    if (notifyCancelled && abandoned && onDragCancelled) onDragCancelled();
}

bool ZarnDraggableFloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application's events, so other windows are left alone. The
    // synthetic release must pass too, or it would be handled as another release.
    if (!widget || widget->window() != this || sendingSyntheticRelease_) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // An ignored event travels up to the parents; act on it once.
    if (event == lastHandled_ && type == lastHandledType_ && mouse->timestamp() == lastHandledTime_ &&
        mouse->globalPosition() == lastHandledPosition_) {
        return false;
    }
    // The address alone does not identify an event, as a later one may reuse the same memory;
    // type, time and position are compared as well.
    lastHandled_ = event;
    lastHandledType_ = type;
    lastHandledTime_ = mouse->timestamp();
    lastHandledPosition_ = mouse->globalPosition();

    const auto pointer = [this] {
        const QPoint location = screenMouseLocationProvider();
        return ZarnPanelDragTracker::Point{double(location.x()), double(location.y())};
    };
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // Clears a cursor left over from a drag whose release never arrived.
        setClosedHandCursor(false);
        // The last argument is false over a control that tracks its own drags. The press is not
        // consumed, so the widget under the pointer still receives it.
        tracker_.press(pointer(), {double(x()), double(y())}, !isInteractiveControlThatTracksDrag(widget));
        return false;
    }
    if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        const auto move = tracker_.drag(pointer());
        if (move.kind == ZarnPanelDragTracker::Move::Kind::passThrough) return false;
        const bool began = move.kind == ZarnPanelDragTracker::Move::Kind::began;
        if (began) setClosedHandCursor(true);
        // Qualified because the local variable move hides the member function.
        QWidget::move(int(move.origin.x), int(move.origin.y));
        const QRect frame(pos(), size());
        if (began && onDragBegan) onDragBegan(frame);
        if (onDragMoved) onDragMoved(frame);
        return true;
    }
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // A release without a panel drag goes through unchanged, so an ordinary click still works.
        if (!tracker_.release()) return false;
        setClosedHandCursor(false);
        const QPoint origin = pos();
        // The pressed control gets its release far away, so the drag never clicks it.
        QMouseEvent synthetic(QEvent::MouseButtonRelease, QPointF(-10000, -10000), QPointF(-10000, -10000),
                              mouse->button(), mouse->buttons(), mouse->modifiers());
        synthetic.setTimestamp(mouse->timestamp());
        // sendEvent delivers before it returns, so the flag covers exactly this one event.
        sendingSyntheticRelease_ = true;
        QCoreApplication::sendEvent(widget, &synthetic);
        sendingSyntheticRelease_ = false;
        if (onDragEnded) onDragEnded(origin);
        return true;
    }
    return false;
}

void ZarnDraggableFloatingPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        resetDragState(true);
        if (onEscapePressed) onEscapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZarnDraggableFloatingPanel::changeEvent(QEvent* event) {
    // ActivationChange also arrives when the window gains activation; only the loss abandons a
    // drag.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) resetDragState(true);
    QWidget::changeEvent(event);
}

void ZarnDraggableFloatingPanel::hideEvent(QHideEvent* event) {
    resetDragState(true);
    QWidget::hideEvent(event);
}
