#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// What a shape of an emblem is filled or stroked with: a colour, or a cut-out of a strength
// (0...1) that removes that fraction of what is already drawn (destination-out).
struct ZarnFlatPaint {
    enum class Kind { color, cutout };
    Kind kind;
    QColor color;
    double strength = 0;

    static ZarnFlatPaint ofColor(const QColor& color) { return {Kind::color, color, 0}; }
    static ZarnFlatPaint cutout(double strength) { return {Kind::cutout, QColor(), strength}; }
};

// The two colours of an emblem and whether marks are cut out (white glass) or painted (flat light).
struct ZarnEmblemTone {
    QColor primaryColor;
    QColor accentColor;
    bool isWhiteGlass;

    static ZarnEmblemTone whiteGlass();
    static ZarnEmblemTone flatLight(const QColor& primary, const QColor& accent);

    ZarnFlatPaint primary() const;
    ZarnFlatPaint accent() const;
    ZarnFlatPaint mid() const;
    ZarnFlatPaint soft() const;
    ZarnFlatPaint stroke() const;
    ZarnFlatPaint primaryAlpha(double alpha) const;
    ZarnFlatPaint accentAlpha(double alpha) const;
    ZarnFlatPaint cutout(double alpha) const;
    ZarnFlatPaint onPrimaryAccent() const;
};

// Drawing on the 100-unit emblem canvas (origin top-left, y down). Every shape is drawn in its own
// saved painter state, filled with the winding rule or stroked with round caps and joins.
namespace ZarnEmblemCanvas {

inline constexpr double size = 100.0;
// The part of the canvas a rendered emblem shows: 60 units span 88 % of the image.
inline constexpr double windowMinimum = 50.0 - 30.0 / 0.88;
inline constexpr double windowMaximum = 50.0 + 30.0 / 0.88;

void fill(QPainter& painter, const QPainterPath& path, const ZarnFlatPaint& paint);
void stroke(QPainter& painter, const QPainterPath& path, const ZarnFlatPaint& paint, double lineWidth);
void fillEllipse(QPainter& painter, const QRectF& rect, const ZarnFlatPaint& paint);
void strokeEllipse(QPainter& painter, const QRectF& rect, const ZarnFlatPaint& paint, double lineWidth);
// A rounded rectangle whose radius is at most half the shorter side; a plain one for radius <= 0.
QPainterPath roundedRect(const QRectF& rect, double radius);

} // namespace ZarnEmblemCanvas

// The three shapes several emblems share.
namespace ZarnFlatDraw {

void displayFrame(QPainter& painter, const ZarnEmblemTone& tone);
void foldedSheet(QPainter& painter, const ZarnEmblemTone& tone);
void splitShield(QPainter& painter, const ZarnEmblemTone& tone);

} // namespace ZarnFlatDraw
