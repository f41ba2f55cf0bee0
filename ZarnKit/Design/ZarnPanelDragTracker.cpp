/*
 * Separates clicks from panel drags by the distance travelled since the press. Calls run press,
 * drag, then release or reset; a drag without a trackable press passes through.
 */
#include "ZarnKit/Design/ZarnPanelDragTracker.hpp"

#include <cmath>

void ZarnPanelDragTracker::press(Point pointer, Point windowOrigin, bool trackable) {
    state_ = State::idle;
    if (!trackable) return;
    state_ = State::pending;
    startPointer_ = pointer;
    startOrigin_ = windowOrigin;
}

ZarnPanelDragTracker::Move ZarnPanelDragTracker::drag(Point pointer) {
    if (state_ == State::idle) return {Move::Kind::passThrough, startOrigin_};
    const double deltaX = pointer.x - startPointer_.x;
    const double deltaY = pointer.y - startPointer_.y;
    const Point origin{startOrigin_.x + deltaX, startOrigin_.y + deltaY};
    if (state_ == State::dragging) return {Move::Kind::moved, origin};
    // A travel of (3, 2) is about 3.6 and passes through; (3, 3) is about 4.24 and starts the
    // drag. Once started, moving back under the threshold does not stop it.
    if (std::hypot(deltaX, deltaY) < dragThreshold) return {Move::Kind::passThrough, startOrigin_};
    state_ = State::dragging;
    return {Move::Kind::began, origin};
}

bool ZarnPanelDragTracker::release() {
    const bool ended = state_ == State::dragging;
    state_ = State::idle;
    return ended;
}

bool ZarnPanelDragTracker::reset() {
    const bool abandoned = state_ == State::dragging;
    state_ = State::idle;
    return abandoned;
}
