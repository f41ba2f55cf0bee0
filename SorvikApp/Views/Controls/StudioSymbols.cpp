/*
 * Builds vector drawings as painter paths and adds them to ZarnSymbols under their names. Each
 * drawing is a function handed over with its name, composed from the shared drawing helpers and
 * the local arrow head. ensureStudioSymbols is the way in, and it runs the registration once per
 * process.
 */
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"

#include <QTransform>

#include <cmath>
#include <numbers>

#include "ZarnKit/UI/Drawing/ZarnSymbolDrawing.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

using namespace ZarnSymbolDrawing;
using P = QPointF;

constexpr double weight = 2.0;

// An open arrow head that points right at 0 degrees, with its tip at the origin until it is moved.
QPainterPath head(P tip, double degrees, double size) {
    QTransform turn;
    // QTransform applies the call made last to the points first, so the head turns about its own
    // tip and then moves. At 180 degrees with size 5 and the tip at (8, 12), the arms end at (13,
    // 17) and (13, 7).
    turn.translate(tip.x(), tip.y());
    turn.rotate(degrees);
    return turn.map(polyline({P(-size, -size), P(0, 0), P(-size, size)}, weight));
}

void registerAll() {
    ZarnSymbols::add("arrow.right.to.line", [] {
        return line(P(3, 12), P(16, 12), weight).united(head(P(16, 12), 0, 5)).united(line(P(20.5, 4.5), P(20.5, 19.5), weight));
    });
    ZarnSymbols::add("arrow.left.to.line", [] {
        return line(P(8, 12), P(21, 12), weight).united(head(P(8, 12), 180, 5)).united(line(P(3.5, 4.5), P(3.5, 19.5), weight));
    });
    ZarnSymbols::add("plus.square.on.square", [] {
        const QPainterPath back = stroke(roundedRect(QRectF(3, 3, 13, 13), 2.6), 1.7);
        const QPainterPath front = roundedRect(QRectF(8, 8, 13, 13), 2.6);
        // The plus is centred on (14.5, 14.5), the middle of the front square: 8 + 13 / 2.
        QPainterPath plus = line(P(14.5, 11), P(14.5, 18), 1.8).united(line(P(11, 14.5), P(18, 14.5), 1.8));
        return cutOut(back, front, 1.2).united(stroke(front, 1.7)).united(plus);
    });
    ZarnSymbols::add("delete.left", [] {
        QPainterPath body = polygon({P(8.5, 5), P(21, 5), P(21, 19), P(8.5, 19), P(2.5, 12)});
        QPainterPath cross = line(P(11.5, 9), P(17, 15), 1.8).united(line(P(11.5, 15), P(17, 9), 1.8));
        return stroke(body, 1.8).united(cross);
    });
    ZarnSymbols::add("align.horizontal.left", [] {
        return line(P(3.5, 3), P(3.5, 21), weight)
            .united(roundedRect(QRectF(6.5, 6, 14, 4.5), 1.4))
            .united(roundedRect(QRectF(6.5, 13.5, 9, 4.5), 1.4));
    });
    ZarnSymbols::add("repeat", [] {
        // The two halves mirror each other through (12, 12), so a change to one needs the opposite
        // change in the other: the start (4, 13) answers to (20, 11).
        QPainterPath upper(P(4, 13));
        upper.lineTo(P(4, 10));
        upper.quadTo(P(4, 7), P(7, 7));
        upper.lineTo(P(18, 7));
        QPainterPath lower(P(20, 11));
        lower.lineTo(P(20, 14));
        lower.quadTo(P(20, 17), P(17, 17));
        lower.lineTo(P(6, 17));
        return stroke(upper, weight)
            .united(stroke(lower, weight))
            .united(head(P(19, 7), 0, 3.2))
            .united(head(P(5, 17), 180, 3.2));
    });
    ZarnSymbols::add("dial.high", [] {
        QPainterPath dial = ring(P(12, 12), 8.6, 1.8);
        // The y axis points down, so a negative angle aims the pointer up and to the right, ending
        // near (15.3, 8.0).
        const double angle = -50 * std::numbers::pi / 180;
        dial = dial.united(line(P(12, 12), P(12 + 5.2 * std::cos(angle), 12 + 5.2 * std::sin(angle)), 2.2));
        return dial.united(circle(P(12, 12), 1.8));
    });
}

} // namespace

void ensureStudioSymbols() {
    // A static local is initialised once, even if several threads arrive together; later calls
    // skip registerAll.
    static const bool registered = [] {
        registerAll();
        return true;
    }();
    (void)registered;
}
