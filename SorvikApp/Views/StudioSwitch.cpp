#include "SorvikApp/Views/StudioSwitch.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QSignalBlocker>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/ZarnQtColor.hpp"
#include "ZarnKit/UI/ZarnShapes.hpp"

namespace {
constexpr double titleGap = 6;
}

StudioSwitch::StudioSwitch(QColor tint, QWidget* parent) : QAbstractButton(parent), tint_(tint) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StudioSwitch::setOn(bool on) {
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

void StudioSwitch::setTitle(const QString& title, const QFont& font, const QColor& color) {
    setText(title);
    titleFont_ = font;
    titleColor_ = color;
    updateGeometry();
    update();
}

void StudioSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    if (onToggled) onToggled(isChecked());
}

QSize StudioSwitch::sizeHint() const {
    double width = trackWidth;
    double height = trackHeight;
    if (!text().isEmpty()) {
        const QFontMetricsF metrics(titleFont_);
        width += metrics.horizontalAdvance(text()) + titleGap;
        height = std::max(height, metrics.height());
    }
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void StudioSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    double x = 0;
    if (!text().isEmpty()) {
        painter.setFont(titleFont_);
        painter.setPen(titleColor_);
        const double titleWidth = width() - trackWidth - titleGap;
        painter.drawText(QRectF(0, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        x = titleWidth + titleGap;
    }
    const QRectF track(x, (height() - trackHeight) / 2, trackWidth, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? tint_ : zarnQColor(ZarnColor::white(0.18)));
    painter.drawPath(ZarnShapes::capsule(track));
    const double knob = trackHeight - 3;
    const double knobX = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(QColor(250, 250, 252));
    painter.setPen(QPen(zarnQColor(ZarnColor::black(0.2)), 0.5));
    painter.drawEllipse(QRectF(knobX, track.top() + 1.5, knob, knob));
}
