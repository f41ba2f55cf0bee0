#pragma once

#include <algorithm>

// A rectangle of screen geometry (origin and size), as the window system gives it.
struct ZarnRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double area() const { return (maxX() - minX()) * (maxY() - minY()); }

    // Half-open on the far edges, so two rectangles that touch never both hold a point.
    bool contains(double pointX, double pointY) const {
        return pointX >= minX() && pointX < maxX() && pointY >= minY() && pointY < maxY();
    }

    // The common part; width or height 0 when they only touch, negative when they are apart.
    ZarnRect intersection(const ZarnRect& other) const {
        const double left = std::max(minX(), other.minX());
        const double top = std::max(minY(), other.minY());
        return {left, top, std::min(maxX(), other.maxX()) - left, std::min(maxY(), other.maxY()) - top};
    }

    friend bool operator==(const ZarnRect&, const ZarnRect&) = default;
};
