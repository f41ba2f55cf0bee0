#pragma once

// The drag states of a floating panel moved by its background: a press outside a control
// makes a drag pending, a pointer travel of 4 points starts it (the panel then follows the
// whole travel), a release ends it. Pointer positions are screen points given by the caller.
class ZarnPanelDragTracker {
public:
    struct Point {
        double x;
        double y;
        bool operator==(const Point&) const = default;
    };
    enum class State { idle, pending, dragging };
    static constexpr double dragThreshold = 4;

    struct Move {
        enum class Kind { passThrough, began, moved } kind;
        Point origin;  // the panel's new origin for began and moved
    };

    State state() const noexcept { return state_; }

    // Every press forgets an earlier drag; `trackable` is false on a control that keeps its drags.
    void press(Point pointer, Point windowOrigin, bool trackable);
    Move drag(Point pointer);
    // True when a drag ended (the panel's content must not see the real release).
    bool release();
    // True when a started drag was abandoned (Escape, losing key status, hiding).
    bool reset();

private:
    State state_ = State::idle;
    Point startPointer_{0, 0};
    Point startOrigin_{0, 0};
};
