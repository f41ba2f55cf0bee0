/*
 * Two small buttons that paint themselves over QAbstractButton's click handling: one shows a bare
 * symbol, the other a short title on a filled, fixed-size rounded box. Both show a press by
 * lowering the painter's opacity before drawing. The second takes its colours from active_, which
 * setActive() stores.
 */
#include "SorvikApp/Views/Controls/StudioPlainButtons.hpp"

#include <QPainter>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

StudioSymbolButton::StudioSymbolButton(std::string symbol, double points, QColor color, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), points_(points), color_(color) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize StudioSymbolButton::sizeHint() const {
    // Leaves a margin around the symbol, which is painted at 1.05 times points_: 13 points give a
    // 16 + 4 = 20 square holding a 13.65 symbol.
    const int side = int(std::ceil(points_ * 1.2)) + 4;
    return QSize(side, side);
}

void StudioSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.6);
    const double side = points_ * 1.05;
    const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    ZarnSymbols::paint(painter, symbol_, box, color_);
}

TrackStateButton::TrackStateButton(const QString& title, QColor activeColor, QWidget* parent)
    : QAbstractButton(parent), activeColor_(activeColor) {
    setText(title);
    setFixedSize(22, 19);
    setFocusPolicy(Qt::TabFocus);
}

void TrackStateButton::setActive(bool active) {
    // Setting the same state again costs no repaint.
    if (active == active_) return;
    active_ = active;
    update();
}

void TrackStateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the fill, so box and title fade together.
    if (isDown()) painter.setOpacity(0.78);
    painter.fillPath(ZarnShapes::continuousRoundedRect(QRectF(rect()), 4),
                     active_ ? activeColor_ : zarnQColor(ZarnGlassTokens::surface2));
    painter.setFont(ZarnFonts::monospaced(10, QFont::Bold));
    // The text colour switches along with the fill: near-black on activeColor_, the secondary text
    // colour on the plain surface.
    painter.setPen(active_ ? zarnQColor(ZarnColor::black(0.9)) : zarnQColor(ZarnGlassTokens::textSecondary));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}
