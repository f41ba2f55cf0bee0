#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSize>

// Soft drop shadows painted from an image: the shape in the shadow colour, blurred. Callers
// cache the result per size; nothing here is drawn per frame.
namespace ZarnShadow {

// `shape` (in the image's coordinates) filled with `color` in an image of `size`, blurred by
// `radius` points (a blur radius as the platform's shadows take it: about two standard deviations).
QImage render(const QSize& size, const QPainterPath& shape, const QColor& color, double radius,
              double devicePixelRatio = 1.0);

} // namespace ZarnShadow
