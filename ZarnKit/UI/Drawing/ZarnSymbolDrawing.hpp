#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <initializer_list>

// Building blocks for symbol drawings on the 24 x 24 canvas: strokes become outlines (round caps
// and joins), so every symbol is one fillable path and cut-outs are plain path subtraction.
namespace ZarnSymbolDrawing {

QPainterPath stroke(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::RoundCap,
                    Qt::PenJoinStyle join = Qt::RoundJoin);
QPainterPath line(QPointF from, QPointF to, double width);
QPainterPath polyline(std::initializer_list<QPointF> points, double width);
QPainterPath polygon(std::initializer_list<QPointF> points);
QPainterPath circle(QPointF center, double radius);
QPainterPath ring(QPointF center, double radius, double width);
QPainterPath roundedRect(const QRectF& rect, double radius);
// An arc of a circle from `startDegrees` sweeping `sweepDegrees` (counter-clockwise positive, Qt's
// convention), stroked.
QPainterPath arc(QPointF center, double radius, double startDegrees, double sweepDegrees, double width);

// `base` with `cut` removed; `cut` widened by `gap` first, so the cut-out keeps a clear margin.
QPainterPath cutOut(const QPainterPath& base, const QPainterPath& cut, double gap = 0.0);

// A filled, slightly rounded arrow head `size` long with its tip at `tip`, pointing at `degrees`
// (0: right, clockwise on the y-down canvas).
QPainterPath arrowHead(QPointF tip, double degrees, double size);
// A plus of two strokes reaching `half` from `center` each way.
QPainterPath plusSign(QPointF center, double half, double width);

} // namespace ZarnSymbolDrawing
