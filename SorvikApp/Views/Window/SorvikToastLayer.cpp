/*
 * Shows a toast as a faded picture of a banner that slides vertically. The constructor lays the
 * banner out and grabs it into a pixmap; enter() and leave() both run through animate(), which
 * drives position and opacity from one progress value.
 */
#include "SorvikApp/Views/Window/SorvikToastLayer.hpp"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "ZarnKit/UI/Controls/ZarnToastBanner.hpp"

SorvikToastLayer::SorvikToastLayer(const QString& message, bool isError, QWidget* parent)
    : QWidget(parent), banner_(new ZarnToastBanner(message, isError, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The real banner stays hidden, since paintEvent() draws its snapshot; grab() can render a
    // hidden widget.
    banner_->hide();
    resize(banner_->sizeHint());
    banner_->resize(size());
    snapshot_ = banner_->grab();
}

void SorvikToastLayer::enter(int startY, std::function<int()> restY) { animate(startY, std::move(restY), 0, 1); }

void SorvikToastLayer::leave(int endY) {
    leaving_ = true;
    // Starts from the current position and opacity, so leaving halfway through the entrance causes
    // no jump.
    animate(y(), [endY] { return endY; }, opacity_, 0);
    // Must follow animate(), which replaces motion_.
    connect(motion_, &QVariantAnimation::finished, this, &QObject::deleteLater);
}

void SorvikToastLayer::animate(int fromY, std::function<int()> toY, double fromOpacity, double toOpacity) {
    if (motion_) motion_->stop();
    motion_ = new QVariantAnimation(this);
    motion_->setDuration(motionMilliseconds);
    motion_->setEasingCurve(QEasingCurve::InOutQuad);
    motion_->setStartValue(0.0);
    motion_->setEndValue(1.0);
    connect(motion_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double progress = value.toDouble();
        // From 600 to 500, half progress gives 550.
        move(x(), int(std::lround(fromY + (toY() - fromY) * progress)));
        opacity_ = fromOpacity + (toOpacity - fromOpacity) * progress;
        update();
    });
    move(x(), fromY);
    opacity_ = fromOpacity;
    motion_->start();
}

void SorvikToastLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.drawPixmap(0, 0, snapshot_);
}
