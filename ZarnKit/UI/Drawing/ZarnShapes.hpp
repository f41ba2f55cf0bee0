#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// The shapes of the glass style.
namespace ZarnShapes {

// A rounded rectangle with continuous (squircle-like) corners: each corner eases in from a
// little further along the edge than a circular arc would, so edge and curve meet without a kink.
QPainterPath continuousRoundedRect(const QRectF& rect, double cornerRadius);

// A capsule: fully rounded ends on the shorter side.
QPainterPath capsule(const QRectF& rect);

// `rect` inset by half a line, where a stroke of that width lies inside the shape's edge.
QRectF innerBorderRect(const QRectF& rect, double lineWidth = 1.0);

// A glass surface: `fill` in the continuous rounded rectangle, then a 1-point inner border.
// A corner radius of at least half the shorter side gives a capsule.
void paintGlassSurface(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill,
                       const QColor& border);

} // namespace ZarnShapes
