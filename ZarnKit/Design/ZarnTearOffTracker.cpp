/*
 * Turns a press, its drags and the release into inside/outside changes; press arms the tracker,
 * and drag and release return empty results until then.
 */
#include "ZarnKit/Design/ZarnTearOffTracker.hpp"

#include <cmath>

void ZarnTearOffTracker::press(Point pointer) {
    tracking_ = true;
    outside_ = false;
    start_ = pointer;
}

ZarnTearOffTracker::Drag ZarnTearOffTracker::drag(Point pointer, Rect windowFrame) {
    Drag result;
    if (!tracking_) return result;
    // Straight-line distance from the press, not path length: 5 across and 6 down is about 7.8 and
    // does not count yet.
    if (std::hypot(pointer.x - start_.x, pointer.y - start_.y) < dragThreshold) return result;
    result.counted = true;
    const double left = windowFrame.x - hostMargin;
    const double top = windowFrame.y - hostMargin;
    const double right = windowFrame.x + windowFrame.width + hostMargin;
    const double bottom = windowFrame.y + windowFrame.height + hostMargin;
    // Right and bottom edges are exclusive: x = 0 with width = 800 covers -4 up to, but not
    // including, 804.
    const bool inside = pointer.x >= left && pointer.x < right && pointer.y >= top && pointer.y < bottom;
    if (!inside != outside_) {
        outside_ = !inside;
        result.outsideChanged = outside_;
    }
    return result;
}

ZarnTearOffTracker::Release ZarnTearOffTracker::release(Point pointer) {
    Release result;
    if (!tracking_) return result;
    const bool wasOutside = outside_;
    tracking_ = false;
    outside_ = false;
    result.reportsInside = wasOutside;
    if (wasOutside) result.droppedAt = pointer;
    return result;
}
