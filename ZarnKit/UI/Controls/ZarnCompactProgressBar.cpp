/*
 * Paints a capsule track and, over it, a tinted capsule whose width fillWidth derives from the
 * ratio.
 */
#include "ZarnKit/UI/Controls/ZarnCompactProgressBar.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

ZarnCompactProgressBar::ZarnCompactProgressBar(double ratio, QColor tint, QWidget* parent)
    : QWidget(parent), ratio_(ratio), tint_(tint) {
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double ZarnCompactProgressBar::fillWidth(double ratio, double width) {
    // NaN compares false with everything, so it needs its own test.
    if (std::isnan(ratio) || ratio <= 0) return 0;
    // On a track 200 wide, 0.5 gives 100, 1.7 is capped to 200, and 0.001 gives 0.2, raised to 4.
    // The floor is applied last, so it wins even on a track narrower than 4.
    return std::max(4.0, std::min(ratio, 1.0) * width);
}

void ZarnCompactProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.fillPath(ZarnShapes::capsule(track), zarnQColor(ZarnGlassTokens::surface2));
    const double fill = fillWidth(ratio_, track.width());
    if (fill > 0) painter.fillPath(ZarnShapes::capsule(QRectF(0, 0, fill, track.height())), tint_);
}
