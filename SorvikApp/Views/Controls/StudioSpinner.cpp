/*
 * Paints a ring with a turning arc, driven by a timer that advances an angle and asks for a
 * repaint. The show and hide events start and stop that timer, so a hidden spinner causes no
 * wake-ups.
 */
#include "SorvikApp/Views/Controls/StudioSpinner.hpp"

#include <QPainter>
#include <QTimer>

#include <cmath>

StudioSpinner::StudioSpinner(double diameter, QColor color, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(color), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Steps of 30 degrees every 50 ms make a full turn in 12 ticks, or 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

bool StudioSpinner::isTurning() const { return timer_->isActive(); }

QSize StudioSpinner::sizeHint() const { return QSize(int(std::ceil(diameter_)), int(std::ceil(diameter_))); }

void StudioSpinner::showEvent(QShowEvent*) { timer_->start(); }
void StudioSpinner::hideEvent(QHideEvent*) { timer_->stop(); }

void StudioSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = std::max(1.5, diameter_ / 8);
    const QRectF ring = QRectF(rect()).adjusted(line, line, -line, -line);
    QColor faint = color_;
    faint.setAlphaF(0.25f);
    painter.setPen(QPen(faint, line));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color_, line, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated angle turns the
    // arc clockwise.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}
