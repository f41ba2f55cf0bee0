/*
 * Turns strokes and basic shapes into closed outlines and combines them by union and subtraction.
 * The line-like helpers end in stroke, which yields an area to fill; the others return filled
 * shapes, ready to join or cut.
 */
#include "ZarnKit/UI/Drawing/ZarnSymbolDrawing.hpp"

#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

namespace ZarnSymbolDrawing {

QPainterPath stroke(const QPainterPath& path, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    QPainterPath outline = stroker.createStroke(path);
    // With the winding rule, places where the stroke overlaps itself stay filled while simplified
    // merges them; odd-even filling could open holes there.
    outline.setFillRule(Qt::WindingFill);
    return outline.simplified();
}

QPainterPath line(QPointF from, QPointF to, double width) {
    QPainterPath path(from);
    path.lineTo(to);
    return stroke(path, width);
}

QPainterPath polyline(std::initializer_list<QPointF> points, double width) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first) path.moveTo(point);
        else path.lineTo(point);
        first = false;
    }
    return stroke(path, width);
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath circle(QPointF center, double radius) {
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

QPainterPath ring(QPointF center, double radius, double width) {
    return circle(center, radius + width / 2).subtracted(circle(center, radius - width / 2));
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath arc(QPointF center, double radius, double startDegrees, double sweepDegrees, double width) {
    const QRectF box(center.x() - radius, center.y() - radius, radius * 2, radius * 2);
    QPainterPath path;
    // Moves to the arc's start first, or arcTo would join it to the origin with a line.
    path.arcMoveTo(box, startDegrees);
    path.arcTo(box, startDegrees, sweepDegrees);
    return stroke(path, width);
}

QPainterPath cutOut(const QPainterPath& base, const QPainterPath& cut, double gap) {
    if (gap <= 0) return base.subtracted(cut);
    // A stroke straddles its path, so half its width lies outside: a gap of 1.4 takes a stroke of
    // 2.8.
    return base.subtracted(cut.united(stroke(cut, gap * 2)));
}

QPainterPath arrowHead(QPointF tip, double degrees, double size) {
    QTransform turn;
    // The call made last applies first: the head turns about its tip at the origin, then moves to
    // the tip point.
    turn.translate(tip.x(), tip.y());
    turn.rotate(degrees);
    QPainterPath head = polygon({QPointF(0, 0), QPointF(-size, -size * 0.75), QPointF(-size, size * 0.75)});
    // The outline of width 1 rounds the corners and adds 0.5 all round; it is only a band, so the
    // head is joined back in.
    head = stroke(head, 1.0).united(head);
    return turn.map(head);
}

QPainterPath plusSign(QPointF center, double half, double width) {
    return line(center + QPointF(-half, 0), center + QPointF(half, 0), width)
        .united(line(center + QPointF(0, -half), center + QPointF(0, half), width));
}

} // namespace ZarnSymbolDrawing
