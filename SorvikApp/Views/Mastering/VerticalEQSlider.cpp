/*
 * Turns pointer input into values and paints the fader from what the binding returns at that
 * moment. Press, drag and double click all end in write, which hands the value over and requests a
 * repaint. The paint reads the value back, so the thumb shows what the owner stored, not what the
 * pointer asked for. Both directions share the range and the widget's height through the geometry
 * functions.
 */
#include "SorvikApp/Views/Mastering/VerticalEQSlider.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "SorvikApp/Views/Mastering/VerticalEQSliderGeometry.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace geometry = VerticalEQSliderGeometry;

VerticalEQSlider::VerticalEQSlider(Binding value, double lo, double hi, QColor tint, QWidget* parent)
    : QWidget(parent), binding_(std::move(value)), lo_(lo), hi_(hi), tint_(tint) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void VerticalEQSlider::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void VerticalEQSlider::write(double value) {
    // Without a setter the change is dropped, and the repaint shows the old value again.
    if (binding_.setValue) binding_.setValue(value);
    update();
}

void VerticalEQSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    write(geometry::valueAt(event->position().y(), lo_, hi_, height()));
}

void VerticalEQSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves keep arriving after the pointer leaves the widget during a drag; valueAt clamps such
    // heights to the ends of the range.
    if (dragging_)
        write(geometry::valueAt(event->position().y(), lo_, hi_, height()));
}

void VerticalEQSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

void VerticalEQSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // The second press of a double click resets; moving on while it is held does not drag.
    dragging_ = false;
    // The first press of the pair has already written the pointer's value, so the owner receives
    // that value and then 0.
    write(0);
}

void VerticalEQSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    const double width = this->width();
    const double height = this->height();
    const double centreX = width / 2;
    const double value = binding_.value ? binding_.value() : 0;
    painter.setPen(Qt::NoPen);

    painter.setBrush(zarnQColor(ZarnColor::white(0.12)));
    painter.drawPath(ZarnShapes::capsule(QRectF(centreX - geometry::trackWidth / 2, 0, geometry::trackWidth, height)));

    painter.fillRect(QRectF(centreX - geometry::zeroLineWidth / 2, height / 2 - 0.5, geometry::zeroLineWidth, 1),
                     zarnQColor(ZarnColor::white(0.35)));

    const auto bar = geometry::bar(value, lo_, hi_, height);
    // Over -12...12 at height 86, a value of 6 gives top 21.5 and height 21.5; 0 gives height 0
    // and no bar.
    if (bar.height > 0) {
        painter.setBrush(tint_);
        painter.drawPath(ZarnShapes::capsule(QRectF(centreX - geometry::trackWidth / 2, bar.top, geometry::trackWidth, bar.height)));
    }

    const double thumb = geometry::thumbCentre(value, lo_, hi_, height);
    const double radius = geometry::thumbDiameter / 2;
    // Shadow: black at 35 %, radius 2, no offset.
    for (int ring = 3; ring >= 1; --ring) {
        // The discs have radii 7.1, 6.4 and 5.7. Their overlap darkens toward the thumb, which is
        // drawn last and covers their middle.
        painter.setBrush(zarnQColor(ZarnColor::black(0.35 / 3)));
        painter.drawEllipse(QPointF(centreX, thumb), radius + ring * 0.7, radius + ring * 0.7);
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(centreX, thumb), radius, radius);
}
