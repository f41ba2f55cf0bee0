#pragma once

#include <optional>

// A press-drag-release over a region that reports when the pointer leaves its window (by more
// than 4 points) and where it was let go outside. Travel under 8 points from the press is
// ignored. Pointer positions and the window frame are screen points given by the caller.
class ZarnTearOffTracker {
public:
    struct Point {
        double x;
        double y;
        bool operator==(const Point&) const = default;
    };
    struct Rect {
        double x;
        double y;
        double width;
        double height;
    };
    static constexpr double dragThreshold = 8;
    static constexpr double hostMargin = 4;

    struct Drag {
        bool counted = false;                // travelled far enough to count
        std::optional<bool> outsideChanged;  // the new outside state when it changed
    };
    struct Release {
        bool reportsInside = false;          // was outside: the change back to inside is reported
        std::optional<Point> droppedAt;      // let go outside
    };

    bool isTracking() const noexcept { return tracking_; }
    bool isOutsideHost() const noexcept { return outside_; }

    void press(Point pointer);
    Drag drag(Point pointer, Rect windowFrame);
    Release release(Point pointer);

private:
    bool tracking_ = false;
    bool outside_ = false;
    Point start_{0, 0};
};
