/*
 * Draws through a stored image and copies only the exposed rectangles to the widget, so a repaint
 * with an unchanged key costs no call to the drawing function.
 */
#include "ZarnKit/UI/Drawing/ZarnPaintCache.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

void ZarnPaintCache::paint(QWidget& widget, const QPaintEvent& event, const QString& key,
                           const std::function<void(QPainter&)>& draw) {
    const qreal ratio = widget.devicePixelRatioF();
    // Rounded up so a fractional ratio loses no edge: 101 at 1.5 gives 151.5, hence 152 pixels.
    const QSize pixels(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)));
    if (pixels.isEmpty()) return;
    if (image_.size() != pixels || image_.devicePixelRatio() != ratio || key != key_) {
        if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        QPainter painter(&image_);
        draw(painter);
        key_ = key;
        ++draws_;
    }
    QPainter painter(&widget);
    for (const QRect& rect : event.region()) {
        // The source rectangle is in image pixels, the target in widget coordinates.
        painter.drawImage(QRectF(rect), image_,
                          QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio));
    }
}
