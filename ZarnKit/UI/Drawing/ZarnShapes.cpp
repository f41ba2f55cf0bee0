/*
 * Builds rounded outlines and paints a filled surface with its border from them. The radius picks
 * the outline: none gives a plain rectangle, half the shorter side or more gives a capsule, and
 * anything between gets one cubic curve per corner. An empty rectangle gives an empty path.
 */
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// How far along each edge a corner starts, and where its control points sit, in radii.
constexpr double cornerReach = 1.28;
constexpr double controlReach = 0.45;

} // namespace

namespace ZarnShapes {

QPainterPath continuousRoundedRect(const QRectF& rect, double cornerRadius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    if (cornerRadius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (cornerRadius >= half) return capsule(rect);
    // Where the smooth corner would run past the middle of a side, shrink it to fit.
    const double reach = std::min(cornerRadius * cornerReach, half);
    // Scaled with the reach, so a shrunk corner keeps its shape. Radius 10 on 100 x 40 gives reach
    // 12.8 and control 4.5; on 100 x 22 the reach stops at 11 and the control is about 3.87.
    const double control = reach * (controlReach / cornerReach);
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    path.moveTo(left + reach, top);
    path.lineTo(right - reach, top);
    path.cubicTo(right - control, top, right, top + control, right, top + reach);
    path.lineTo(right, bottom - reach);
    path.cubicTo(right, bottom - control, right - control, bottom, right - reach, bottom);
    path.lineTo(left + reach, bottom);
    path.cubicTo(left + control, bottom, left, bottom - control, left, bottom - reach);
    path.lineTo(left, top + reach);
    path.cubicTo(left, top + control, left + control, top, left + reach, top);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const double radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRectF innerBorderRect(const QRectF& rect, double lineWidth) {
    const double inset = lineWidth / 2.0;
    return rect.adjusted(inset, inset, -inset, -inset);
}

void paintGlassSurface(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill,
                       const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(continuousRoundedRect(rect, cornerRadius));
    if (border.alpha() > 0) {
        QPen pen(border, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF inner = innerBorderRect(rect);
        // The inset of half the line also takes 0.5 off the radius, which keeps the border in step
        // with the fill's corners. A 20-high capsule of radius 10 gets a 19-high border of radius
        // 9.5, a capsule too.
        painter.drawPath(continuousRoundedRect(inner, std::max(0.0, cornerRadius - 0.5)));
    }
    painter.restore();
}

} // namespace ZarnShapes
