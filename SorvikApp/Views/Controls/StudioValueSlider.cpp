/*
 * Keeps a value inside a range and maps it to and from a knob position. Outside code goes through
 * setValue, which stays silent, while the pointer and keys go through userSet, which reports each
 * real change. knobCentre and valueAt are inverse mappings over the same travel, so they have to
 * change together.
 */
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

StudioValueSlider::StudioValueSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StudioValueSlider::setRange(double minimum, double maximum) {
    if (!std::isfinite(minimum)) minimum = 0;
    // The negated test is also true when the maximum is not a number, so that case collapses to
    // the minimum as well.
    if (!(maximum >= minimum)) maximum = minimum;
    minimum_ = minimum;
    maximum_ = maximum;
    // The old value is pulled into the new range without a report: 0.8 becomes 0.5 when the range
    // turns into 0 to 0.5.
    value_ = std::clamp(value_, minimum_, maximum_);
    update();
}

void StudioValueSlider::setValue(double value) {
    // std::clamp would let a NaN through, because its comparisons are all false.
    if (std::isnan(value)) return;
    const double next = std::clamp(value, minimum_, maximum_);
    if (next == value_) return;
    value_ = next;
    update();
}

void StudioValueSlider::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void StudioValueSlider::setKnobDiameter(double diameter) {
    knobDiameter_ = diameter;
    updateGeometry();
    update();
}

QSize StudioValueSlider::sizeHint() const { return QSize(80, int(std::ceil(knobDiameter_)) + 4); }
QSize StudioValueSlider::minimumSizeHint() const { return QSize(int(std::ceil(knobDiameter_)) * 2, sizeHint().height()); }

double StudioValueSlider::knobCentre() const {
    const double travel = std::max(0.0, width() - knobDiameter_);
    const double span = maximum_ - minimum_;
    // A collapsed range would divide zero by zero, so the knob rests at the left end instead.
    const double fraction = span > 0 ? (value_ - minimum_) / span : 0;
    // With a width of 80 and a knob of 10, the centre moves from 5 to 75, and the middle of the
    // range lies at 40.
    return knobDiameter_ / 2 + travel * fraction;
}

double StudioValueSlider::valueAt(double x) const {
    const double travel = width() - knobDiameter_;
    if (!(travel > 0)) return minimum_;
    // Positions beyond either end clamp to it, so a drag may leave the widget.
    const double fraction = std::clamp((x - knobDiameter_ / 2) / travel, 0.0, 1.0);
    return minimum_ + (maximum_ - minimum_) * fraction;
}

void StudioValueSlider::userSet(double value) {
    const double next = std::clamp(value, minimum_, maximum_);
    // Dragging on past an end therefore reports that end once, not on every move.
    if (next == value_) return;
    // Stored before the callback, so a listener that reads value() sees the new one, and one that
    // passes it back to setValue changes nothing.
    value_ = next;
    update();
    if (onValueChanged) onValueChanged(value_);
}

void StudioValueSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    userSet(valueAt(event->position().x()));
}

void StudioValueSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) userSet(valueAt(event->position().x()));
}

void StudioValueSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        // The release position counts as a last step; if the final move already set it, userSet
        // drops it.
        userSet(valueAt(event->position().x()));
        dragging_ = false;
    }
}

void StudioValueSlider::keyPressEvent(QKeyEvent* event) {
    // A range of 0 to 1 moves by 0.01 per key press, and userSet clamps a step that would pass an
    // end.
    const double step = (maximum_ - minimum_) / 100;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: userSet(value_ - step); break;
    case Qt::Key_Right:
    case Qt::Key_Up: userSet(value_ + step); break;
    case Qt::Key_Home: userSet(minimum_); break;
    case Qt::Key_End: userSet(maximum_); break;
    // Unhandled keys go to the base class, which leaves them for the parent widget.
    default: QWidget::keyPressEvent(event);
    }
}

void StudioValueSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const double trackHeight = 3;
    // The track spans the knob centre's travel, not the full width, so the tinted part ends right
    // under the knob.
    const QRectF track(knobDiameter_ / 2, mid - trackHeight / 2, std::max(0.0, width() - knobDiameter_), trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(zarnQColor(ZarnColor::white(0.14)));
    painter.drawRoundedRect(track, 1.5, 1.5);
    const double knob = knobCentre();
    painter.setBrush(isEnabled() ? tint_ : zarnQColor(ZarnGlassTokens::textMuted));
    painter.drawRoundedRect(QRectF(track.left(), track.top(), knob - track.left(), trackHeight), 1.5, 1.5);
    painter.setBrush(QColor(240, 240, 244));
    painter.setPen(QPen(zarnQColor(ZarnColor::black(0.25)), 0.5));
    painter.drawEllipse(QPointF(knob, mid), knobDiameter_ / 2 - 0.5, knobDiameter_ / 2 - 0.5);
}
