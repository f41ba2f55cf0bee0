/*
 * Draws and sizes a checkbox on top of QAbstractButton, which holds the checked state. A user's
 * click arrives in nextCheckState(), which flips the state and calls onToggled, while setOn()
 * changes it without passing through there. sizeHint() and paintEvent() lay out box, gap and title
 * from the same constants and font, so a layout change must be made in both.
 */
#include "SorvikApp/Views/Controls/StudioCheckBox.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {
constexpr double titleGap = 6;
}

StudioCheckBox::StudioCheckBox(QColor tint, QFont font, QColor titleColor, QWidget* parent)
    : QAbstractButton(parent), tint_(tint), font_(std::move(font)), titleColor_(titleColor) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only, so a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StudioCheckBox::setOn(bool on) {
    // Silences Qt's own toggled signal for the length of this call; onToggled stays quiet because
    // setChecked() does not go through nextCheckState().
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

void StudioCheckBox::nextCheckState() {
    // The base class flips the state first, so isChecked() below is already the new value.
    QAbstractButton::nextCheckState();
    if (onToggled) onToggled(isChecked());
}

QSize StudioCheckBox::sizeHint() const {
    const QFontMetricsF metrics(font_);
    // Rounded up so the title is not elided at its natural size: an advance of 40.3 gives 12 + 6 +
    // 40.3 = 58.3, hence 59.
    return QSize(int(std::ceil(boxSize + titleGap + metrics.horizontalAdvance(text()))),
                 int(std::ceil(std::max(boxSize, metrics.height()))));
}

void StudioCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    // Centred vertically; in a widget 15 high the box spans 0.5 to 12.5 across and 1.5 to 13.5
    // down.
    const QRectF box(0.5, (height() - boxSize) / 2, boxSize, boxSize);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint_);
        painter.drawPath(ZarnShapes::continuousRoundedRect(box, 3));
        QPainterPath tick;
        // The tick is offset from the box edges. With the box at (0.5, 1.5) it runs from (3.3,
        // 7.7) down to (5.5, 10.5) and up to (10, 4.5).
        tick.moveTo(box.left() + 2.8, box.center().y() + 0.2);
        tick.lineTo(box.left() + 5.0, box.bottom() - 3.0);
        tick.lineTo(box.right() - 2.5, box.top() + 3.0);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        ZarnShapes::paintGlassSurface(painter, box, 3, zarnQColor(ZarnGlassTokens::surface2),
                                      zarnQColor(ZarnGlassTokens::borderStrong));
    }
    painter.setFont(font_);
    painter.setPen(titleColor_);
    const QRectF title(boxSize + titleGap, 0, width() - boxSize - titleGap, height());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font_).elidedText(text(), Qt::ElideRight, title.width()));
}
