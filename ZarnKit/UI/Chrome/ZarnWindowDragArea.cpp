/*
 * Passes left presses to the window system as a move and left double clicks to a stored action,
 * and leaves other buttons to QWidget.
 */
#include "ZarnKit/UI/Chrome/ZarnWindowDragArea.hpp"

#include <QMouseEvent>
#include <QWindow>

#include "Platform/Defaults/ZarnUserDefaults.hpp"

ZarnWindowDragArea::ZarnWindowDragArea(QWidget* parent) : QWidget(parent) {}

void ZarnWindowDragArea::performDoubleClickAction(QWidget& window) {
    // The choice is looked up at every call rather than kept here.
    const std::string action = ZarnUserDefaults::shared().string(doubleClickActionKey).value_or("Maximize");
    if (action == "None") return;
    if (action == "Minimize") {
        window.showMinimized();
    } else if (window.isMaximized()) {
        // The window's own state decides, so double clicks go back and forth between maximised and
        // normal.
        window.showNormal();
    } else {
        window.showMaximized();
    }
}

void ZarnWindowDragArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The window manager moves the window, so it snaps and tiles as every other window does.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
    event->accept();
}

void ZarnWindowDragArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    performDoubleClickAction(*window());
    event->accept();
}
