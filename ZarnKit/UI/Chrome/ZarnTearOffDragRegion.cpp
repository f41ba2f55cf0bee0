/*
 * Feeds the pointer's screen position to a tracker on press, move and release, and turns its
 * answers into cursor changes and the two callbacks. A left press starts the tracking; moves and
 * releases that come while nothing is tracked go to QWidget. Both callbacks may be empty and are
 * tested before they are called.
 */
#include "ZarnKit/UI/Chrome/ZarnTearOffDragRegion.hpp"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

ZarnTearOffDragRegion::ZarnTearOffDragRegion(std::function<void(bool)> onStateChanged,
                                             std::function<void(QPoint)> onDropped, QWidget* parent)
    : QWidget(parent), onTearOffStateChanged(std::move(onStateChanged)), onTearOffDropped(std::move(onDropped)),
      screenMouseLocationProvider([] { return QCursor::pos(); }) {
    setCursor(Qt::OpenHandCursor);
}

// A region destroyed in mid-drag takes its closed hand off again, since the override cursor
// belongs to the whole application.
ZarnTearOffDragRegion::~ZarnTearOffDragRegion() { setClosedHandCursor(false); }

ZarnTearOffTracker::Point ZarnTearOffDragRegion::pointer() const {
    const QPoint location = screenMouseLocationProvider();
    return {double(location.x()), double(location.y())};
}

// Qt stacks override cursors, so pushedCursor_ lets only a change through: ten counted moves push
// one closed hand, and one restore removes it.
void ZarnTearOffDragRegion::setClosedHandCursor(bool pushed) {
    if (pushed == pushedCursor_) return;
    pushedCursor_ = pushed;
    if (pushed) QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    else QApplication::restoreOverrideCursor();
}

void ZarnTearOffDragRegion::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    tracker_.press(pointer());
    event->accept();
}

void ZarnTearOffDragRegion::mouseMoveEvent(QMouseEvent* event) {
    if (!tracker_.isTracking()) return QWidget::mouseMoveEvent(event);
    // The frame is read anew at every tracked move and is in screen coordinates, as the pointer
    // is.
    const QRect frame = window()->frameGeometry();
    const auto drag = tracker_.drag(pointer(), {double(frame.x()), double(frame.y()), double(frame.width()),
                                                double(frame.height())});
    if (drag.counted) setClosedHandCursor(true);
    if (drag.outsideChanged && onTearOffStateChanged) onTearOffStateChanged(*drag.outsideChanged);
    event->accept();
}

void ZarnTearOffDragRegion::mouseReleaseEvent(QMouseEvent* event) {
    if (!tracker_.isTracking()) return QWidget::mouseReleaseEvent(event);
    const auto release = tracker_.release(pointer());
    if (release.reportsInside && onTearOffStateChanged) onTearOffStateChanged(false);
    setClosedHandCursor(false);
    if (release.droppedAt && onTearOffDropped) {
        onTearOffDropped(QPoint(int(release.droppedAt->x), int(release.droppedAt->y)));
    }
    event->accept();
}
