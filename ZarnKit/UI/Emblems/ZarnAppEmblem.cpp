/*
 * Shows an emblem image in a fixed-size, translucent widget. The constructor cleans the size, and
 * painting relies on that. Plain emblems are drawn directly, while templates are recoloured on a
 * copy first.
 */
#include "ZarnKit/UI/Emblems/ZarnAppEmblem.hpp"

#include <QPainter>

#include <cmath>

#include "ZarnKit/UI/Emblems/ZarnEmblemRenderer.hpp"

// NaN, infinite and negative sizes become 0, which paints nothing and keeps the integer conversion
// in the size hint defined.
ZarnAppEmblem::ZarnAppEmblem(ZarnAppIdentity app, double size, bool asTemplate, QWidget* parent)
    : QWidget(parent), app_(app), size_(std::isfinite(size) ? std::max(size, 0.0) : 0.0), asTemplate_(asTemplate) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ZarnAppEmblem::sizeHint() const {
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void ZarnAppEmblem::paintEvent(QPaintEvent*) {
    const auto emblem = ZarnEmblemRenderer::image(app_, size_, 2, asTemplate_);
    if (!emblem || emblem->bitmap.isNull() || size_ <= 0) return;
    // The frame: a square of the emblem's size, centred in the widget.
    const QRectF frame(QRectF(rect()).center() - QPointF(size_ / 2, size_ / 2), QSizeF(size_, size_));
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!asTemplate_) {
        painter.drawImage(frame, emblem->bitmap);
        return;
    }
    QImage tinted = emblem->bitmap;
    tinted.setDevicePixelRatio(1.0);
    {
        QPainter tint(&tinted);
        // SourceIn keeps the image's alpha and replaces its colour, so soft edges survive. The
        // inner scope ends this painter before the image is drawn.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRect(QPoint(), tinted.size()), palette().color(foregroundRole()));
    }
    tinted.setDevicePixelRatio(emblem->bitmap.devicePixelRatio());
    painter.drawImage(frame, tinted);
}
