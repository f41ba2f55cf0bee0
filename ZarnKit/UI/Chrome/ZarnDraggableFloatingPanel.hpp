#pragma once

#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

#include "ZarnKit/Design/ZarnPanelDragTracker.hpp"

// A frameless floating tool window the user moves by dragging anywhere on its background once
// the pointer has travelled 4 points; text fields, sliders, scroll bars and views adopting
// ZarnCustomDragTrackingView keep their drags. After a drag the pressed control gets its
// release far outside itself, so it does not click.
class ZarnDraggableFloatingPanel : public QWidget {
public:
    explicit ZarnDraggableFloatingPanel(QWidget* parent = nullptr);
    ~ZarnDraggableFloatingPanel() override;

    std::function<void()> onEscapePressed;
    std::function<void(QRect)> onDragBegan;
    std::function<void(QRect)> onDragMoved;
    std::function<void(QPoint)> onDragEnded;
    std::function<void()> onDragCancelled;
    // Where the pointer is, in screen coordinates; the drag reads positions only through it.
    std::function<QPoint()> screenMouseLocationProvider;

    void resetDragState(bool notifyCancelled);
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static bool isInteractiveControlThatTracksDrag(QWidget* widget);
    void setClosedHandCursor(bool pushed);

    ZarnPanelDragTracker tracker_;
    bool pushedClosedHandCursor_ = false;
    bool sendingSyntheticRelease_ = false;
    const QEvent* lastHandled_ = nullptr;
    QEvent::Type lastHandledType_ = QEvent::None;
    quint64 lastHandledTime_ = 0;
    QPointF lastHandledPosition_;
};
