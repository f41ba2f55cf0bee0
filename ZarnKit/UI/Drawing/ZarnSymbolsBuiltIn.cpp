/*
 * Draws stock symbols on the 24 x 24 canvas and hands each to a callback under its name. Helper
 * functions build the shared figures from strokes, circles and polygons; the lambdas join these or
 * cut one out of another. The symbol table stores the lambdas and calls one only when its path is
 * first wanted; they capture nothing, so they can be kept for any length of time. As a symbol is
 * filled in a single colour, inner detail has to be a hole or stand apart by a gap. Coordinates
 * have y pointing down, while arc angles count counter-clockwise.
 */
#include "ZarnKit/UI/Drawing/ZarnSymbolsBuiltIn.hpp"

#include <QTransform>

#include <cmath>
#include <numbers>

#include "ZarnKit/UI/Drawing/ZarnSymbolDrawing.hpp"

namespace {

using namespace ZarnSymbolDrawing;
using P = QPointF;

constexpr double weight = 2.0;

// The offsets from the centre scale together with the line width, so the mark keeps its
// proportions: at 1.3 around 12, 12 it starts at 6.02, 12.52 and is 2.99 wide.
QPainterPath checkmark(double scale = 1.0, QPointF center = {12, 12}) {
    const auto at = [&](double x, double y) { return P(center.x() + x * scale, center.y() + y * scale); };
    return polyline({at(-4.6, 0.4), at(-1.4, 3.6), at(4.6, -3.6)}, 2.3 * scale);
}

QPainterPath xmark(double half, QPointF center = {12, 12}, double width = weight) {
    return line(center + P(-half, -half), center + P(half, half), width)
        .united(line(center + P(-half, half), center + P(half, -half), width));
}

// A filled arrow head whose tip is at `tip`, pointing along `degrees` (0 = right, y down).
QPainterPath exclamation(QPointF top, double length, double width) {
    // A bar running down from the top point with a dot beneath. The bar's round cap takes half a
    // width and the dot 0.62, so 1.6 widths to the dot's centre leave a gap of 0.48 widths, about
    // 1.06 at width 2.2.
    return line(top, top + P(0, length), width)
        .united(circle(top + P(0, length + width * 1.6), width * 0.62));
}

QPainterPath roundedTriangle() {
    QPainterPath triangle = polygon({P(12, 3.2), P(21.6, 20.2), P(2.4, 20.2)});
    // The stroke is a band along the edge, so the triangle itself is joined in to fill the middle.
    // Half of the 2.6 lies outside: the base at 20.2 reaches down to 21.5, still on the canvas.
    return stroke(triangle, 2.6).united(triangle);
}

QPainterPath octagon(double radius) {
    QPainterPath path;
    for (int corner = 0; corner < 8; ++corner) {
        // The half step of 22.5 degrees puts flat sides, not corners, at top, bottom, left and
        // right. Radius 10 sets the first corner at about 21.24, 15.83, and the stroke adds 0.8
        // around it.
        const double angle = (22.5 + 45.0 * corner) * std::numbers::pi / 180.0;
        const P point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
        if (corner == 0) path.moveTo(point);
        else path.lineTo(point);
    }
    path.closeSubpath();
    return stroke(path, 1.6).united(path);
}

QPainterPath sparkle(QPointF center, double radius) {
    // The waist points only pull the curves inwards; halfway along, each curve passes 0.36 radii
    // from the centre on both axes.
    const double waist = radius * 0.22;
    QPainterPath star(center + P(0, -radius));
    star.quadTo(center + P(waist, -waist), center + P(radius, 0));
    star.quadTo(center + P(waist, waist), center + P(0, radius));
    star.quadTo(center + P(-waist, waist), center + P(-radius, 0));
    star.quadTo(center + P(-waist, -waist), center + P(0, -radius));
    star.closeSubpath();
    return star;
}

QPainterPath seal(double outer, double inner, int bumps) {
    QPainterPath path;
    const int points = bumps * 2;
    for (int index = 0; index < points; ++index) {
        // Starts at the top with an outer point and alternates, which the even number of points
        // keeps true where the path closes. Ten bumps make 20 points, 18 degrees apart.
        const double angle = index * std::numbers::pi / bumps - std::numbers::pi / 2;
        const double radius = index % 2 == 0 ? outer : inner;
        const P point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
        if (index == 0) path.moveTo(point);
        else path.lineTo(point);
    }
    path.closeSubpath();
    return stroke(path, 1.8).united(path);
}

QPainterPath gear(QPointF center, double outer, double inner, int teeth) {
    QPainterPath path;
    const int steps = teeth * 4;
    for (int index = 0; index < steps; ++index) {
        const double angle = index * 2 * std::numbers::pi / steps;
        // Four points to a tooth: two on the outer radius, two on the inner, with sloping flanks
        // between. Eight teeth give 32 points, 11.25 degrees apart.
        const double radius = (index % 4 == 0 || index % 4 == 1) ? outer : inner;
        const P point(center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle));
        if (index == 0) path.moveTo(point);
        else path.lineTo(point);
    }
    path.closeSubpath();
    return stroke(path, 1.2).united(path);
}

QPainterPath waveformBars(double left, double right, double middle, std::initializer_list<double> heights,
                          double width = 2.0) {
    QPainterPath bars;
    const double count = double(heights.size());
    // The first and last bar sit on the bounds; a single bar stays at the left, with no division
    // by zero. Ten bars from 3 to 21 stand 2 apart, so a width of 1.6 leaves gaps of 0.4. Round
    // caps add half a width above and below.
    const double step = count > 1 ? (right - left) / (count - 1) : 0;
    double x = left;
    for (double height : heights) {
        bars = bars.united(line(P(x, middle - height / 2), P(x, middle + height / 2), width));
        x += step;
    }
    return bars;
}

QPainterPath speechBubble(const QRectF& rect, bool tailLeft) {
    QPainterPath bubble = roundedRect(rect, rect.height() * 0.45);
    const double tailX = tailLeft ? rect.left() + rect.width() * 0.22 : rect.right() - rect.width() * 0.22;
    const double direction = tailLeft ? -1.0 : 1.0;
    // The tail starts 1.5 above the bubble's lower edge, so the two overlap and merge. For a left
    // tail on a 13 x 10 bubble at 2, 8.5 the tip lands at 1.46, 21.7, outside the rectangle.
    QPainterPath tail = polygon({P(tailX - 2.4, rect.bottom() - 1.5), P(tailX + 2.4, rect.bottom() - 1.5),
                                 P(tailX + direction * 3.4, rect.bottom() + 3.2)});
    return bubble.united(tail);
}

QPainterPath magnifier(QPointF center, double radius, double width = weight) {
    // 0.7071 is the cosine of 45 degrees, so the handle starts on the lower right diagonal just
    // past the ring's outer edge, and its round cap reaches back into the ring. Radius 6.4 at
    // width 2 starts it 5.53 from the centre on each axis and ends it at 10.8.
    const double reach = radius * 0.7071;
    return ring(center, radius, width)
        .united(line(center + P(reach + width / 2, reach + width / 2), center + P(radius + 4.4, radius + 4.4),
                     width + 0.6));
}

QPainterPath document(const QRectF& rect) {
    // The fold cuts the top right corner: 3.52 on a page 11 wide. The result is an outline with an
    // empty middle, so a caller has to cut away what lies behind the page.
    const double fold = rect.width() * 0.32;
    QPainterPath outline(rect.topLeft());
    outline.lineTo(rect.right() - fold, rect.top());
    outline.lineTo(rect.right(), rect.top() + fold);
    outline.lineTo(rect.bottomRight());
    outline.lineTo(rect.bottomLeft());
    outline.closeSubpath();
    return stroke(outline, 1.8);
}

QPainterPath clockwiseArrow(QPointF center, double radius, double startDegrees, double sweepDegrees) {
    // Qt's arcs run counter-clockwise for positive sweeps with y up; ours are drawn with y down.
    QPainterPath body = arc(center, radius, startDegrees, sweepDegrees, weight);
    const double end = (startDegrees + sweepDegrees) * std::numbers::pi / 180.0;
    const P tip(center.x() + radius * std::cos(end), center.y() - radius * std::sin(end));
    // The tangent of the arc's end, in screen degrees (y down).
    const double tangent = -(startDegrees + sweepDegrees) + (sweepDegrees > 0 ? -90.0 : 90.0);
    // The head's tip is pushed 2.2 on along the tangent so that the head covers the end of the
    // arc. From 120 sweeping -300 the arc ends at -180, the leftmost point; the tangent is 270,
    // straight up, and around 12, 12.6 with radius 7.6 the tip moves from 4.4, 12.6 to 4.4, 10.4.
    return body.united(arrowHead(tip + P(std::cos(tangent * std::numbers::pi / 180) * 2.2,
                                         std::sin(tangent * std::numbers::pi / 180) * 2.2),
                                 tangent, 3.4));
}

QPainterPath folder() {
    QPainterPath back = roundedRect(QRectF(2.5, 5, 19, 14.5), 2.2);
    QPainterPath tab = roundedRect(QRectF(2.5, 3.8, 8, 4), 1.6);
    return back.united(tab);
}

QPainterPath badgeCorner(const QPainterPath& base, const QPainterPath& badge, QPointF center, double radius) {
    // Only the base is cleared, out to 1.6 beyond the given radius; the badge is joined in whole
    // afterwards. The radius should cover the badge: a plus of half 3.2 and width 1.9 reaches
    // 4.15, within 4.2.
    return base.subtracted(circle(center, radius + 1.6)).united(badge);
}

QPainterPath slider(bool horizontal) {
    QPainterPath result;
    const double positions[3] = {6.5, 12.0, 17.5};
    const double knobs[3] = {15.5, 8.0, 13.0};
    for (int index = 0; index < 3; ++index) {
        const double track = positions[index];
        const double knob = knobs[index];
        if (horizontal) {
            result = result.united(line(P(3, track), P(21, track), 1.8)).united(circle(P(knob, track), 2.6));
        } else {
            // y points down, so the knob is flipped to count from the bottom: 15.5 becomes 8.5.
            result = result.united(line(P(track, 3), P(track, 21), 1.8)).united(circle(P(track, 24 - knob), 2.6));
        }
    }
    return result;
}

} // namespace

void zarnAddBuiltInSymbols(const std::function<void(const char*, ZarnSymbols::Drawing)>& add) {
    // Marks and status.
    add("checkmark", [] { return checkmark(1.3); });
    add("checkmark.circle.fill", [] { return cutOut(circle(P(12, 12), 10), checkmark(1.0)); });
    add("checkmark.seal.fill", [] { return cutOut(seal(10.4, 8.6, 10), checkmark(0.92)); });
    add("checkmark.shield.fill", [] {
        // The left half mirrors the right about x = 12, 20.2 against 3.8 for instance; change both
        // together.
        QPainterPath shield(P(12, 2.5));
        shield.cubicTo(P(15, 4.2), P(18, 4.8), P(20.2, 5));
        shield.cubicTo(P(20.4, 13.5), P(17.5, 18.6), P(12, 21.5));
        shield.cubicTo(P(6.5, 18.6), P(3.6, 13.5), P(3.8, 5));
        shield.cubicTo(P(6, 4.8), P(9, 4.2), P(12, 2.5));
        shield.closeSubpath();
        return cutOut(stroke(shield, 1.2).united(shield), checkmark(0.85, P(12, 11.6)));
    });
    add("xmark", [] { return line(P(6, 6), P(18, 18), 2.6).united(line(P(18, 6), P(6, 18), 2.6)); });
    add("xmark.circle.fill", [] { return cutOut(circle(P(12, 12), 10), xmark(3.6)); });
    add("xmark.octagon.fill", [] { return cutOut(octagon(10), xmark(3.6)); });
    add("exclamationmark.triangle.fill", [] { return cutOut(roundedTriangle(), exclamation(P(12, 9), 5.2, 2.2)); });
    add("exclamationmark.octagon.fill", [] { return cutOut(octagon(10), exclamation(P(12, 6.8), 6.4, 2.2)); });
    add("info.circle", [] {
        return ring(P(12, 12), 9.2, 1.8).united(line(P(12, 10.8), P(12, 16.8), 2.2)).united(circle(P(12, 7.6), 1.3));
    });
    add("plus", [] { return plusSign(P(12, 12), 7, weight); });
    add("minus", [] { return line(P(5, 12), P(19, 12), weight); });
    add("plus.circle", [] { return ring(P(12, 12), 9.2, 1.8).united(plusSign(P(12, 12), 4.4, weight)); });
    add("chevron.down", [] { return polyline({P(5.5, 9), P(12, 15.5), P(18.5, 9)}, 2.4); });
    add("chevron.right", [] { return polyline({P(9, 5.5), P(15.5, 12), P(9, 18.5)}, 2.4); });

    // Transport.
    add("play.fill", [] {
        QPainterPath triangle = polygon({P(7, 4.5), P(19.5, 12), P(7, 19.5)});
        return stroke(triangle, 2.4).united(triangle);
    });
    add("pause.fill", [] {
        return roundedRect(QRectF(5.5, 4.5, 4.6, 15), 1.4).united(roundedRect(QRectF(13.9, 4.5, 4.6, 15), 1.4));
    });
    add("stop.fill", [] { return roundedRect(QRectF(5, 5, 14, 14), 2.6); });
    // The ring takes out 5.8 to 7.4 from the centre, leaving a disc inside a rim.
    add("record.circle.fill", [] { return cutOut(circle(P(12, 12), 10), ring(P(12, 12), 6.6, 1.6)); });
    add("mic.fill", [] {
        // Angles count counter-clockwise, so 190 sweeping 160 passes 270, the bottom, and cradles
        // the capsule from below. The arc's lowest point, 16.8, meets the stem that starts at
        // 17.2, as both are 1.8 wide.
        return roundedRect(QRectF(8.6, 2.5, 6.8, 11.6), 3.4)
            .united(arc(P(12, 10.4), 6.4, 190, 160, 1.8))
            .united(line(P(12, 17.2), P(12, 20.6), 1.8))
            .united(line(P(8.6, 21), P(15.4, 21), 1.8));
    });

    // Sound.
    add("waveform", [] { return waveformBars(3, 21, 12, {4, 9, 15, 7, 18, 11, 5, 12, 6, 3}, 1.6); });
    add("waveform.path", [] {
        QPainterPath wave(P(2.5, 12));
        const double peaks[] = {-3, 6, -9, 7, -4, 8, -6, 2};
        double x = 2.5;
        for (double peak : peaks) {
            // A quadratic curve reaches half its control point's offset, so a peak of -9 rises 4.5
            // above the middle. Eight steps of 2.4 lead from 2.5 to 21.7.
            wave.quadTo(P(x + 1.2, 12 + peak), P(x + 2.4, 12));
            x += 2.4;
        }
        return stroke(wave, 1.7);
    });
    add("waveform.path.ecg", [] {
        return polyline({P(2.5, 12.5), P(7, 12.5), P(9, 7.5), P(11.5, 18), P(14, 4.5), P(16, 14.5), P(17.5, 12.5),
                         P(21.5, 12.5)},
                        1.8);
    });
    add("waveform.slash", [] {
        QPainterPath bars = waveformBars(3.5, 20.5, 12, {5, 10, 16, 8, 14, 6, 3}, 1.8);
        QPainterPath slash = line(P(4, 3.5), P(20, 20.5), 1.8);
        // Widening the slash by 1.4 before the cut leaves clear space on both sides when the slash
        // itself is put back.
        return cutOut(bars, slash, 1.4).united(slash);
    });
    add("waveform.badge.plus", [] {
        return badgeCorner(waveformBars(2.5, 15, 11, {4, 9, 15, 7, 12, 5}, 1.8),
                           plusSign(P(18.2, 17.6), 3.2, 1.9), P(18.2, 17.6), 4.2);
    });
    add("waveform.badge.checkmark", [] {
        return badgeCorner(waveformBars(2.5, 15, 11, {4, 9, 15, 7, 12, 5}, 1.8),
                           checkmark(0.72, P(18.4, 17.6)), P(18.2, 17.6), 4.2);
    });
    add("waveform.and.magnifyingglass", [] {
        return badgeCorner(waveformBars(2.5, 12.5, 10, {4, 10, 15, 8, 5}, 1.8), magnifier(P(15, 14), 3.2, 1.7),
                           P(16, 15), 5.2);
    });

    // Ideas and feedback.
    add("sparkles", [] {
        auto star = [](P c, double r) {
            return polygon({P(c.x(), c.y() - r), P(c.x() + r * 0.28, c.y() - r * 0.28), P(c.x() + r, c.y()),
                            P(c.x() + r * 0.28, c.y() + r * 0.28), P(c.x(), c.y() + r),
                            P(c.x() - r * 0.28, c.y() + r * 0.28), P(c.x() - r, c.y()),
                            P(c.x() - r * 0.28, c.y() - r * 0.28)});
        };
        return star(P(10, 13), 8).united(star(P(18.5, 5.5), 3.8)).united(star(P(19, 18), 2.8));
    });
    add("wand.and.stars", [] {
        return line(P(3.5, 20.5), P(14, 10), 2.4)
            .united(sparkle(P(17.5, 6.5), 4.2))
            .united(sparkle(P(8.5, 4.8), 2.4))
            .united(sparkle(P(19.2, 16), 2.4));
    });
    add("lightbulb.fill", [] {
        QPainterPath bulb = circle(P(12, 9.4), 7);
        bulb = bulb.united(polygon({P(7.4, 13), P(16.6, 13), P(15, 17), P(9, 17)}));
        return bulb.united(roundedRect(QRectF(9, 18, 6, 1.8), 0.9)).united(roundedRect(QRectF(9.8, 20.4, 4.4, 1.6), 0.8));
    });
    add("ladybug.fill", [] {
        QPainterPath body;
        body.addEllipse(QRectF(4.5, 6.5, 15, 15.5));
        QPainterPath head;
        head.addEllipse(QRectF(8.2, 2.8, 7.6, 6.2));
        QPainterPath bug = body.united(head)
                               .united(line(P(9.4, 3.6), P(7.2, 1.6), 1.3))
                               .united(line(P(14.6, 3.6), P(16.8, 1.6), 1.3));
        QPainterPath marks = line(P(12, 8.6), P(12, 22), 1.3)
                                 .united(line(P(4.8, 8.8), P(19.2, 8.8), 1.1))
                                 .united(circle(P(8.6, 13), 1.55))
                                 .united(circle(P(15.4, 13), 1.55))
                                 .united(circle(P(8.8, 17.8), 1.35))
                                 .united(circle(P(15.2, 17.8), 1.35));
        // In a single colour the marks can only show as holes, so they are taken out last, once
        // body, head and the two short lines are one shape.
        return bug.subtracted(marks);
    });
    add("bubble.left.and.bubble.right.fill", [] {
        const QPainterPath back = speechBubble(QRectF(9.5, 3.5, 12.5, 9.5), false);
        const QPainterPath front = speechBubble(QRectF(2, 8.5, 13, 10), true);
        // The front's stroke of 3 clears 1.5 around the front bubble; what is left of the back
        // behind it vanishes in the union.
        return back.subtracted(stroke(front, 3.0)).united(front);
    });
    add("bubble.left.and.exclamationmark.bubble.right", [] {
        const QPainterPath back = stroke(speechBubble(QRectF(9.5, 3.5, 12.5, 9.5), false), 1.5);
        const QPainterPath front = speechBubble(QRectF(2, 8.5, 13, 10), true);
        return back.subtracted(stroke(front, 3.0)).united(cutOut(front, exclamation(P(8.5, 10.6), 3.2, 1.7)));
    });

    // Actions.
    add("gearshape.fill", [] { return cutOut(gear(P(12, 12), 10.2, 7.6, 8), circle(P(12, 12), 3.2)); });
    add("arrow.clockwise", [] { return clockwiseArrow(P(12, 12.6), 7.6, 120, -300); });
    add("arrow.triangle.2.circlepath", [] {
        // Two arcs half a turn apart, each 130 degrees long, which leaves 50 degrees between one
        // arc's end and the other's start for the head.
        return clockwiseArrow(P(12, 12), 7.4, 160, -130).united(clockwiseArrow(P(12, 12), 7.4, -20, -130));
    });
    add("arrow.uturn.backward", [] {
        QPainterPath hook(P(8, 8.5));
        hook.lineTo(P(14.5, 8.5));
        hook.cubicTo(P(22, 8.5), P(22, 19.5), P(14.5, 19.5));
        hook.lineTo(P(10, 19.5));
        // The head is 4.4 long with its tip at 3.6, so its base meets the hook's start at 8.
        return stroke(hook, weight).united(arrowHead(P(3.6, 8.5), 180, 4.4));
    });
    add("arrow.uturn.forward", [] {
        QPainterPath hook(P(16, 8.5));
        hook.lineTo(P(9.5, 8.5));
        hook.cubicTo(P(2, 8.5), P(2, 19.5), P(9.5, 19.5));
        hook.lineTo(P(14, 19.5));
        return stroke(hook, weight).united(arrowHead(P(20.4, 8.5), 0, 4.4));
    });
    add("square.and.arrow.up", [] {
        // Left open between 8.5 and 15.5 at the top, so the arrow passes through.
        QPainterPath tray(P(8.5, 9.5));
        tray.lineTo(P(5, 9.5));
        tray.lineTo(P(5, 21));
        tray.lineTo(P(19, 21));
        tray.lineTo(P(19, 9.5));
        tray.lineTo(P(15.5, 9.5));
        return stroke(tray, 1.8).united(line(P(12, 15), P(12, 5.5), weight)).united(arrowHead(P(12, 1.8), -90, 4));
    });
    add("doc.on.doc", [] {
        const QPainterPath front = document(QRectF(8.5, 6.5, 11, 14.5));
        QPainterPath back = stroke(roundedRect(QRectF(4.5, 3, 11, 14.5), 1.5), 1.8);
        // The front page is hollow, so the back page is cut where it would show through, one unit
        // beyond the front's rectangle on each side.
        return cutOut(back, roundedRect(QRectF(7.5, 5.5, 13, 16.5), 1), 0).united(front);
    });
    add("trash", [] {
        QPainterPath can(P(6, 7.5));
        can.lineTo(P(7.2, 21));
        can.lineTo(P(16.8, 21));
        can.lineTo(P(18, 7.5));
        return stroke(can, 1.8)
            .united(line(P(3.8, 6.5), P(20.2, 6.5), 1.8))
            .united(polyline({P(9, 6.2), P(9.6, 3.4), P(14.4, 3.4), P(15, 6.2)}, 1.6))
            .united(line(P(10, 10.5), P(10.3, 17.5), 1.4))
            .united(line(P(14, 10.5), P(13.7, 17.5), 1.4));
    });
    add("scissors", [] {
        return ring(P(6.5, 17.5), 3, 1.8)
            .united(ring(P(17.5, 17.5), 3, 1.8))
            .united(line(P(8.4, 15.2), P(17.5, 3), 1.8))
            .united(line(P(15.6, 15.2), P(6.5, 3), 1.8));
    });
    add("folder", [] { return stroke(folder(), 1.8).subtracted(roundedRect(QRectF(3.4, 8.1, 17.2, 0.01), 0)); });
    add("folder.badge.plus", [] {
        return badgeCorner(folder(), plusSign(P(18.4, 17.8), 3.2, 1.9), P(18.4, 17.8), 4.4);
    });
    add("globe", [] {
        QPainterPath meridian;
        meridian.addEllipse(QRectF(8, 2.8, 8, 18.4));
        return ring(P(12, 12), 9.2, 1.7)
            .united(stroke(meridian, 1.5))
            .united(line(P(3, 12), P(21, 12), 1.5))
            .united(line(P(4.6, 7.2), P(19.4, 7.2), 1.3))
            .united(line(P(4.6, 16.8), P(19.4, 16.8), 1.3))
            .united(line(P(12, 2.8), P(12, 21.2), 1.3));
    });
    add("magnifyingglass", [] { return ring(P(10.5, 10.5), 6.5, 2).united(line(P(15.4, 15.4), P(20.5, 20.5), 2.4)); });
    add("plus.magnifyingglass", [] { return magnifier(P(10, 10), 6.4).united(plusSign(P(10, 10), 3.2, 1.8)); });
    add("minus.magnifyingglass", [] { return magnifier(P(10, 10), 6.4).united(line(P(6.8, 10), P(13.2, 10), 1.8)); });
    add("key.fill", [] {
        return cutOut(circle(P(7.5, 12), 5.2), circle(P(6.2, 12), 1.6))
            .united(roundedRect(QRectF(11, 10.6, 11, 2.8), 1))
            .united(roundedRect(QRectF(16.5, 12.5, 2.4, 4.5), 0.8))
            .united(roundedRect(QRectF(19.4, 12.5, 2.4, 3.4), 0.8));
    });
    add("flag.fill", [] {
        QPainterPath cloth(P(6, 4));
        cloth.cubicTo(P(10, 2), P(13, 6), P(19.5, 4));
        cloth.lineTo(P(19.5, 14));
        // The lower edge is the upper one moved down by 10 and run backwards, which keeps the
        // cloth equally high throughout.
        cloth.cubicTo(P(13, 16), P(10, 12), P(6, 14));
        cloth.closeSubpath();
        return cloth.united(line(P(5.2, 3.2), P(5.2, 21.5), 1.8));
    });
    add("bolt.fill", [] {
        QPainterPath bolt = polygon({P(13.5, 2), P(5, 13.5), P(11, 13.5), P(10, 22), P(19, 10), P(13, 10)});
        return stroke(bolt, 1.2).united(bolt);
    });
    add("bolt.circle.fill", [] {
        QTransform shrink;
        // Applied last to first: the centre moves to the origin, the bolt shrinks, the centre
        // moves back. The top point 13.5, 2 becomes 12.9, 6.
        shrink.translate(12, 12);
        shrink.scale(0.6, 0.6);
        shrink.translate(-12, -12);
        const QPainterPath bolt = polygon({P(13.5, 2), P(5, 13.5), P(11, 13.5), P(10, 22), P(19, 10), P(13, 10)});
        return cutOut(circle(P(12, 12), 10), shrink.map(bolt));
    });
    add("slider.horizontal.3", [] { return slider(true); });
    add("slider.vertical.3", [] { return slider(false); });
    add("sidebar.right", [] {
        return stroke(roundedRect(QRectF(3, 4.5, 18, 15), 2.6), 1.8)
            .united(line(P(15, 5), P(15, 19), 1.6))
            .united(line(P(17, 8.5), P(19, 8.5), 1.4))
            .united(line(P(17, 11.5), P(19, 11.5), 1.4));
    });
    add("square.grid.2x2.fill", [] {
        return roundedRect(QRectF(3.5, 3.5, 7.5, 7.5), 1.8)
            .united(roundedRect(QRectF(13, 3.5, 7.5, 7.5), 1.8))
            .united(roundedRect(QRectF(3.5, 13, 7.5, 7.5), 1.8))
            .united(roundedRect(QRectF(13, 13, 7.5, 7.5), 1.8));
    });
    // Same callback, and the table keeps the first drawing of a name, so one added above this call
    // cannot be replaced from inside it.
    zarnAddBuiltInMoreSymbols(add);
    add("square.split.2x1.fill", [] {
        // Two panes, each 8.4 wide, from 3 to 21 with 1.2 between them.
        return roundedRect(QRectF(3, 4.5, 8.4, 15), 2.2).united(roundedRect(QRectF(12.6, 4.5, 8.4, 15), 2.2));
    });
}
