/*
 * Turns an emblem's two tone colours into paints and puts shapes on a QPainter with them. A tone
 * method picks a paint, fill or stroke applies it inside its own save and restore, and the ellipse
 * helpers and shared shapes go through those two. In white glass a mark can remove paint that is
 * already there, so a body has to be drawn before its cut-outs. In flat light the same call lays a
 * colour on top instead, which lets one drawing routine serve both looks.
 */
#include "ZarnKit/UI/Emblems/ZarnEmblemCanvas.hpp"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// Replaces the alpha instead of multiplying it: the white-glass primary at 0.98 becomes 0.46 in
// mid(), whatever it had before.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// A cut-out changes the painter's composition mode, so the caller must have saved the painter
// first, or later shapes would erase too.
void applyPaint(QPainter& painter, const ZarnFlatPaint& paint, QColor& color) {
    if (paint.kind == ZarnFlatPaint::Kind::cutout) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // Destination-out uses only the source alpha, so the black never shows; a strength of 0.55
        // leaves 45 % of the paint beneath.
        color = QColor::fromRgbF(0, 0, 0, float(std::clamp(paint.strength, 0.0, 1.0)));
    } else {
        color = paint.color;
    }
}

} // namespace

ZarnEmblemTone ZarnEmblemTone::whiteGlass() {
    return {QColor::fromRgbF(1, 1, 1, 0.98f), QColor::fromRgbF(1, 1, 1, 0.72f), true};
}

ZarnEmblemTone ZarnEmblemTone::flatLight(const QColor& primary, const QColor& accent) { return {primary, accent, false}; }

ZarnFlatPaint ZarnEmblemTone::primary() const { return ZarnFlatPaint::ofColor(primaryColor); }
ZarnFlatPaint ZarnEmblemTone::accent() const { return ZarnFlatPaint::ofColor(accentColor); }
ZarnFlatPaint ZarnEmblemTone::mid() const { return ZarnFlatPaint::ofColor(withAlpha(primaryColor, 0.46)); }
ZarnFlatPaint ZarnEmblemTone::soft() const {
    return ZarnFlatPaint::ofColor(withAlpha(primaryColor, isWhiteGlass ? 0.16 : 0.11));
}
ZarnFlatPaint ZarnEmblemTone::stroke() const {
    return ZarnFlatPaint::ofColor(withAlpha(primaryColor, isWhiteGlass ? 0.42 : 0.28));
}
ZarnFlatPaint ZarnEmblemTone::primaryAlpha(double alpha) const {
    return ZarnFlatPaint::ofColor(withAlpha(primaryColor, alpha));
}
ZarnFlatPaint ZarnEmblemTone::accentAlpha(double alpha) const {
    return ZarnFlatPaint::ofColor(withAlpha(accentColor, alpha));
}
ZarnFlatPaint ZarnEmblemTone::cutout(double alpha) const {
    // The cut is 15 % stronger than asked and kept within 0.55...1: 0.4 gives 0.46 and is raised
    // to 0.55, 0.7 gives 0.805, 0.9 gives 1.035 and is capped at 1.
    if (isWhiteGlass) return ZarnFlatPaint::cutout(std::min(std::max(1.15 * alpha, 0.55), 1.0));
    return ZarnFlatPaint::ofColor(QColor::fromRgbF(238 / 255.f, 241 / 255.f, 247 / 255.f, float(alpha)));
}
ZarnFlatPaint ZarnEmblemTone::onPrimaryAccent() const {
    return isWhiteGlass ? ZarnFlatPaint::cutout(0.86) : ZarnFlatPaint::ofColor(accentColor);
}

namespace ZarnEmblemCanvas {

void fill(QPainter& painter, const QPainterPath& path, const ZarnFlatPaint& paint) {
    painter.save();
    QColor color;
    applyPaint(painter, paint, color);
    // The fill rule is part of the path, so it is set on a copy and the caller's path keeps its
    // own.
    QPainterPath winding = path;
    winding.setFillRule(Qt::WindingFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(winding);
    painter.restore();
}

void stroke(QPainter& painter, const QPainterPath& path, const ZarnFlatPaint& paint, double lineWidth) {
    painter.save();
    QColor color;
    applyPaint(painter, paint, color);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A brush already set on the painter would otherwise fill the shape as well.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void fillEllipse(QPainter& painter, const QRectF& rect, const ZarnFlatPaint& paint) {
    QPainterPath path;
    path.addEllipse(rect);
    fill(painter, path, paint);
}

void strokeEllipse(QPainter& painter, const QRectF& rect, const ZarnFlatPaint& paint, double lineWidth) {
    QPainterPath path;
    path.addEllipse(rect);
    stroke(painter, path, paint, lineWidth);
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // On a 56 x 42 rectangle a radius of 30 is cut to 21, which makes the short sides half
    // circles.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) path.addRect(rect);
    else path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace ZarnEmblemCanvas

namespace ZarnFlatDraw {

using namespace ZarnEmblemCanvas;

void displayFrame(QPainter& painter, const ZarnEmblemTone& tone) {
    const QPainterPath screen = roundedRect(QRectF(21, 25, 58, 39), 8.5);
    fill(painter, screen, tone.soft());
    stroke(painter, screen, tone.primary(), 3);
    fill(painter, roundedRect(QRectF(38, 70, 24, 4.6), 2.3), tone.primaryAlpha(0.82));
}

void foldedSheet(QPainter& painter, const ZarnEmblemTone& tone) {
    QPainterPath sheet(QPointF(33, 22));
    sheet.lineTo(56, 22);
    sheet.lineTo(73, 39);
    sheet.lineTo(73, 72);
    // Control points 3.3 units along a 6-unit corner come close to a quarter circle.
    sheet.cubicTo(73, 75.3, 70.3, 78, 67, 78);
    sheet.lineTo(33, 78);
    sheet.cubicTo(29.7, 78, 27, 75.3, 27, 72);
    sheet.lineTo(27, 28);
    sheet.cubicTo(27, 24.7, 29.7, 22, 33, 22);
    sheet.closeSubpath();
    fill(painter, sheet, tone.primary());
    QPainterPath fold(QPointF(56, 22));
    fold.lineTo(56, 34);
    fold.cubicTo(56, 36.8, 58.2, 39, 61, 39);
    fold.lineTo(73, 39);
    fold.closeSubpath();
    // The fold lies on the sheet and shares its slanted edge, so it must come second: in white
    // glass it thins the sheet there by 55 %.
    fill(painter, fold, tone.isWhiteGlass ? ZarnFlatPaint::cutout(0.55) : tone.accent());
}

// The halves mirror each other about x = 50 and leave a gap of 2.6 units between 48.7 and 51.3.
void splitShield(QPainter& painter, const ZarnEmblemTone& tone) {
    QPainterPath left(QPointF(48.7, 23));
    left.lineTo(27, 31.4);
    left.cubicTo(27, 49.4, 33.8, 65.4, 48.7, 76);
    left.closeSubpath();
    fill(painter, left, tone.primary());
    QPainterPath right(QPointF(51.3, 23));
    right.lineTo(73, 31.4);
    right.cubicTo(73, 49.4, 66.2, 65.4, 51.3, 76);
    right.closeSubpath();
    fill(painter, right, tone.primaryAlpha(0.46));
}

} // namespace ZarnFlatDraw
